#pragma once

#include <memory>

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QString>

#include "window/component.h"
#include "window/controls.h"
#include "window/graphics.h"

class QScrollArea;
class QWidget;
class FormWindow;

// A form's vertical scroll position as its description stores it. The
// stored value applies when the form is first shown, or as far as the
// content allows; it is applied again whenever the scroll range changes
// (the window is laid out, a frame appears, the window is fitted to the
// screen) until the user scrolls.
class TControlScrollBar : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Position READ GetPosition WRITE SetPosition)

public:
    TControlScrollBar(QObject* parent, QScrollArea& area) : QObject(parent), area_(area) {}

    int GetPosition() const;
    void SetPosition(int position);
    // Scrolls the window to the stored position and keeps it there, as
    // far as the range allows, until the user scrolls.
    void Apply();

private:
    void Follow();

    QScrollArea& area_;
    int position_ = 0;
    bool applied_ = false;
    bool following_ = false;
};

// A window with scrollable content. The components and their places come
// from the form description of the class (see formreader.h).
class TForm : public TComponent, public TControlParent {
    Q_OBJECT
    Q_PROPERTY(int Left READ GetLeft WRITE SetLeft)
    Q_PROPERTY(int Top READ GetTop WRITE SetTop)
    Q_PROPERTY(int Width MEMBER width_)
    Q_PROPERTY(int Height MEMBER height_)
    Q_PROPERTY(QString Caption READ GetCaption WRITE SetCaption)
    Q_PROPERTY(Graphics::TColor Color READ GetColor WRITE SetColor)
    Q_PROPERTY(TFont* Font READ GetFont)
    // Places are in Qt's device-independent pixels, which Qt scales to the
    // screen's density; these two record the density they were laid out at.
    Q_PROPERTY(int PixelsPerInch MEMBER pixelsPerInch_)
    Q_PROPERTY(int TextHeight MEMBER textHeight_)
    Q_PROPERTY(bool OldCreateOrder MEMBER oldCreateOrder_)
    Q_PROPERTY(TControlScrollBar* VertScrollBar READ GetVertScrollBar)

public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    // Called once the description is read and every field has its
    // component: sizes the content to hold every control and sets the tab
    // order. A form that wires its components further does it here.
    virtual void Loaded();

    void Show();

    int GetLeft() const;
    int GetTop() const;
    void SetLeft(int left);
    void SetTop(int top);
    QString GetCaption() const;
    void SetCaption(const QString& caption);
    TColor GetColor() const { return color_; }
    void SetColor(TColor color);
    TFont* GetFont() { return &font_; }
    TControlScrollBar* GetVertScrollBar() { return vertScrollBar_; }

    QWidget* GetWindow() const;
    // The scrollable content, the parent of the controls' widgets.
    QWidget* GetContent() const override { return content_; }
    // How far the content is scrolled, as the controls' places count it.
    QPoint GetScrollOffset() const override;

private:
    friend class FormWindow;
    void FitOuterSize(const QMargins& frame);
    QRect FittedFrame() const;
    void FocusFirstControl();

    std::unique_ptr<FormWindow> window_;
    QWidget* content_;
    TControlScrollBar* vertScrollBar_;
    TFont font_;
    TColor color_ = Graphics::clBtnFace;
    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
    int pixelsPerInch_ = 96;
    int textHeight_ = 13;
    bool oldCreateOrder_ = false;
    bool fitted_ = false;
};
