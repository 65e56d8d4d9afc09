#pragma once

#include <QImage>
#include <QLabel>

// The background: always the picture as loaded, stretched to the element's
// current size, so repeated resizing never loses quality.
class BackgroundPicture : public QLabel {
    Q_OBJECT
public:
    BackgroundPicture(QImage unscaled, QWidget* parent);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void resize_image(int width, int height);

    const QImage copy_of_image_;
};
