/*
 * Resolves symbolic colours through the application's palette at each call, and builds a QFont
 * from the stored settings.
 */
#include "window/graphics.h"

#include <QApplication>
#include <QPalette>

QColor Graphics::SystemColor(TColor color)
{
    const QPalette palette = QApplication::palette();
    switch (color) {
    case clBtnFace: return palette.color(QPalette::Button);
    case clWindowText: return palette.color(QPalette::WindowText);
    case clWindow: return palette.color(QPalette::Base);
    }
    return {};
}

QFont TFont::ToQFont() const
{
    QFont font;
    font.setFamilies({name_, "Sans Serif", "Noto Sans CJK TC"});
    font.setStyleHint(QFont::SansSerif);
    // The sign is dropped: -11 and 11 both give 11 pixels.
    font.setPixelSize(height_ < 0 ? -height_ : height_);
    return font;
}
