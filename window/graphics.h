#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>

namespace Graphics {
Q_NAMESPACE

// The system colours a form description names; they follow the desktop's palette.
enum TColor { clBtnFace, clWindowText, clWindow };
Q_ENUM_NS(TColor)

enum TFontCharset { DEFAULT_CHARSET };
Q_ENUM_NS(TFontCharset)

QColor SystemColor(TColor color);

} // namespace Graphics

using Graphics::TColor;
using Graphics::TFontCharset;

// A font as a form description gives it. Height is in pixels: negative for
// the character height without internal leading, the usual way to store it.
class TFont : public QObject {
    Q_OBJECT
    Q_PROPERTY(Graphics::TFontCharset Charset MEMBER charset_ NOTIFY Changed)
    Q_PROPERTY(Graphics::TColor Color MEMBER color_ NOTIFY Changed)
    Q_PROPERTY(int Height MEMBER height_ NOTIFY Changed)
    Q_PROPERTY(QString Name MEMBER name_ NOTIFY Changed)

public:
    using QObject::QObject;

    // The Qt font: the named face first, then the system's sans-serif, then a
    // Traditional Chinese face for the characters the others lack.
    QFont ToQFont() const;
    QColor GetColor() const { return Graphics::SystemColor(color_); }

signals:
    void Changed();

private:
    TFontCharset charset_ = Graphics::DEFAULT_CHARSET;
    TColor color_ = Graphics::clWindowText;
    int height_ = -11;
    QString name_ = "MS Sans Serif";
};
