#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// A fresh working folder for one test, made current while it lives, holding
// the two pictures the program reads at start-up.
class WorkingFolder {
public:
    WorkingFolder() : previous_(QDir::currentPath())
    {
        QDir::setCurrent(folder_.path());
    }

    ~WorkingFolder() { QDir::setCurrent(previous_); }

    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

    QString path() const { return folder_.path(); }
    QString file(const QString& name) const { return folder_.filePath(name); }

    void add_pictures() const
    {
        add_picture("Logo1.ico");
        add_picture("fullF1.jpg");
    }

    void add_picture(const QString& name) const
    {
        QFile::copy(QString::fromLocal8Bit(qgetenv("KELVARO_ASSETS")) + "/" + name, file(name));
    }

    void write_file(const QString& name, const QByteArray& bytes) const
    {
        QFile out(file(name));
        if (out.open(QIODevice::WriteOnly)) {
            out.write(bytes);
        }
    }

private:
    QString previous_;
    QTemporaryDir folder_;
};
