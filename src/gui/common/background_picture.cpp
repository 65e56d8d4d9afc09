/*
 * Shows an image stretched to the label's size, rescaling it on every resize event.
 */
#include "gui/common/background_picture.h"

#include <QPixmap>
#include <QResizeEvent>

BackgroundPicture::BackgroundPicture(QImage unscaled, QWidget* parent)
    : QLabel(parent), copy_of_image_(std::move(unscaled))
{
    setObjectName("background");
    // The picture follows the frame's size; it must not hold the frame open.
    setMinimumSize(1, 1);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

void BackgroundPicture::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    resize_image(event->size().width(), event->size().height());
}

void BackgroundPicture::resize_image(int width, int height)
{
    // Scaled from the kept image, not from the current pixmap, whose detail may be lost.
    // Proportions are not kept, so the picture fills the element.
    setPixmap(QPixmap::fromImage(
        copy_of_image_.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}
