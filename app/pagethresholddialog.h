#pragma once

#include <functional>

#include <QDialog>

#include "app/pagethresholdsettings.h"
#include "window/onscreen.h"

class QComboBox;
class QFormLayout;
class QLabel;
class QSlider;
class QAbstractSpinBox;

// The page threshold's settings: the method, its parameters, each with a
// slider and a box, and the despeckle, with OK and Cancel. Only the
// parameters of the method chosen are enabled; the rest stay in their
// places, so that the dialog keeps its size. It tells of every change the
// user makes as it happens; a box tells once its typing is done.
class PageThresholdDialog : public OnScreen<QDialog> {
public:
    // For a picture of width x height pixels, which bounds the window's
    // size; changed runs at every change of the settings.
    PageThresholdDialog(QWidget* owner, const PageSettings& settings, int width, int height,
                        std::function<void()> changed);

    PageSettings Settings() const;

protected:
    QSize Fitted(QSize room) override;

private:
    struct Row {
        QLabel* label;
        QSlider* slider;
        QAbstractSpinBox* box;
        bool odd; // the window's size
    };

    Row AddRow(const char* label, const char* name, int most);
    void Link(const Row& row);
    void ChooseMethod(int index);
    void EnableRows();
    int Value(const Row& row) const;
    void SetValue(const Row& row, int value);
    void Moved();

    int width_;
    QFormLayout* form_;
    QComboBox* method_;
    Row window_, k_, percent_, despeckle_;
    std::function<void()> changed_;
};
