// Build step: turns the window icon (.ico) into the PNG a desktop menu shows,
// taking the largest picture the icon holds, at a fixed edge.
#include <QImage>
#include <QImageReader>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: icon_png ICON.ico OUT.png EDGE\n");
        return 2;
    }
    const int edge = QString::fromLocal8Bit(argv[3]).toInt();
    QImageReader reader(QString::fromLocal8Bit(argv[1]));
    QImage largest;
    for (int i = 0; i < reader.imageCount(); ++i) {
        if (!reader.jumpToImage(i))
            break;
        const QImage image = reader.read();
        if (!image.isNull() && image.width() > largest.width())
            largest = image;
    }
    if (largest.isNull() || edge <= 0) {
        std::fprintf(stderr, "icon_png: cannot read %s: %s\n", argv[1],
                     qPrintable(reader.errorString()));
        return 1;
    }
    const QImage scaled = largest.size() == QSize(edge, edge)
        ? largest
        : largest.scaled(edge, edge, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!scaled.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "icon_png: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
