#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "core/ansistring.h"
#include "window/component.h"
#include "window/events.h"
#include "window/graphics.h"
#include "window/qtext.h"

class QPushButton;
class QScrollBar;

// What a control needs of the window it sits on: the widget its own widget
// goes into, and how far that is scrolled, which Left and Top count from.
// A form is one.
class TControlParent {
public:
    virtual QWidget* GetContent() const = 0;
    virtual QPoint GetScrollOffset() const = 0;

protected:
    ~TControlParent() = default;
};

// A component with a place on a form. Left and Top are relative to the
// form's client area as it is scrolled, as a form description stores them.
class TControl : public TComponent {
    Q_OBJECT
    Q_PROPERTY(int Left READ GetLeft WRITE SetLeft)
    Q_PROPERTY(int Top READ GetTop WRITE SetTop)
    Q_PROPERTY(int Width READ GetWidth WRITE SetWidth)
    Q_PROPERTY(int Height READ GetHeight WRITE SetHeight)
    Q_PROPERTY(TFont* Font READ GetFont)
    // What a screen reader announces for the control.
    Q_PROPERTY(QString AccessibleName READ GetAccessibleName WRITE SetAccessibleName)
    Q_PROPERTY(QString AccessibleDescription READ GetAccessibleDescription WRITE SetAccessibleDescription)

public:
    ~TControl() override;

    // Puts the control on the parent's scrollable content.
    void SetParent(TControlParent* parent);

    int GetLeft() const;
    int GetTop() const;
    int GetWidth() const;
    int GetHeight() const;
    void SetLeft(int left);
    void SetTop(int top);
    void SetWidth(int width);
    void SetHeight(int height);
    TFont* GetFont() { return &font_; }
    QString GetAccessibleName() const;
    QString GetAccessibleDescription() const;
    void SetAccessibleName(const QString& name);
    void SetAccessibleDescription(const QString& description);

    QWidget* GetWidget() const { return widget_; }

protected:
    // Takes ownership of widget, which its parent widget shares once the
    // control is put on a form: whichever goes first takes it along.
    TControl(TComponent* owner, QWidget* widget);

    // The widget as the class the control made it.
    template <class Widget>
    Widget* GetWidgetAs() const
    {
        return static_cast<Widget*>(widget_.data());
    }

private:
    QPoint ScrollOffset() const;

    QPointer<QWidget> widget_;
    TControlParent* parent_ = nullptr;
    TFont font_;
};

// A control that can take the keyboard focus, in the form's tab order.
class TWinControl : public TControl {
    Q_OBJECT
    Q_PROPERTY(int TabOrder MEMBER tabOrder_)

public:
    int GetTabOrder() const { return tabOrder_; }

protected:
    using TControl::TControl;

private:
    int tabOrder_ = 0;
};

class TButton : public TWinControl {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ GetCaption WRITE SetCaption)
    Q_PROPERTY(TNotifyEvent OnClick MEMBER OnClick)

public:
    explicit TButton(TComponent* owner);
    QString GetCaption() const;
    void SetCaption(const QString& caption);

    TNotifyEvent OnClick;
};

class TLabel : public TControl {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ GetCaption WRITE SetCaption)

public:
    explicit TLabel(TComponent* owner) : TControl(owner, new QLabel) {}
    QString GetCaption() const { return GetWidgetAs<QLabel>()->text(); }
    void SetCaption(const QString& caption) { GetWidgetAs<QLabel>()->setText(caption); }
};

class TEdit : public TWinControl {
    Q_OBJECT
    Q_PROPERTY(AnsiString Text READ GetText WRITE SetText)

public:
    explicit TEdit(TComponent* owner) : TWinControl(owner, new QLineEdit) {}
    // The text in its own code page, as the program holds text; Qt's is converted.
    AnsiString GetText() const { return ToAnsiString(GetWidgetAs<QLineEdit>()->text()); }
    void SetText(const AnsiString& text) { GetWidgetAs<QLineEdit>()->setText(ToQString(text)); }
};

class TScrollBar : public TWinControl {
    Q_OBJECT

public:
    enum TScrollBarKind { sbHorizontal, sbVertical };
    Q_ENUM(TScrollBarKind)
    Q_PROPERTY(TScrollBarKind Kind READ GetKind WRITE SetKind)
    Q_PROPERTY(int Min READ GetMin WRITE SetMin)
    Q_PROPERTY(int Max READ GetMax WRITE SetMax)
    Q_PROPERTY(int PageSize READ GetPageSize WRITE SetPageSize)
    Q_PROPERTY(int SmallChange READ GetSmallChange WRITE SetSmallChange)
    Q_PROPERTY(int LargeChange READ GetLargeChange WRITE SetLargeChange)
    Q_PROPERTY(int Position READ GetPosition WRITE SetPosition)
    Q_PROPERTY(TNotifyEvent OnChange MEMBER OnChange)

    explicit TScrollBar(TComponent* owner);
    TScrollBarKind GetKind() const;
    int GetMin() const;
    int GetMax() const { return max_; }
    int GetPageSize() const { return pageSize_; }
    int GetSmallChange() const;
    int GetLargeChange() const;
    int GetPosition() const;
    void SetKind(TScrollBarKind kind);
    void SetMin(int min);
    void SetMax(int max);
    void SetPageSize(int pageSize);
    void SetSmallChange(int change);
    void SetLargeChange(int change);
    void SetPosition(int position);

    // Fired by every change of the position, whatever made it.
    TNotifyEvent OnChange;

private:
    void UpdateRange();
    QScrollBar* Bar() const;

    int max_;
    int pageSize_ = 0;
};
