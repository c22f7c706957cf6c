#pragma once
// PreferenceWndController: the preferences window: whether imported photos keep their
// own proportion or are cropped to the output's ("AutoCropPhotoKey" in the settings),
// and where the data folder lies, with a button that shows it in the file manager.
// The choice takes effect when the window closes, and only when it changed: then the
// shared auto-crop flag follows, the settings store it and the delegate hears of it
// (the main window marks the project changed).
//
// Threads: GUI thread only. The desktop services and the asker are the caller's and
// outlive it.

#include <QDialog>
#include <QVariant>

#include <functional>

class QButtonGroup;
class QLabel;
class QRadioButton;
class WndTitleBackView;

namespace fm {
class Asker;
class DesktopServices;
} // namespace fm

class PreferenceWndController : public QDialog {
    Q_OBJECT
public:
    static inline const QString kAutoCropPhotoKey = QStringLiteral("AutoCropPhotoKey");
    static inline const QString kWindowTitle = QStringLiteral("Preferences");
    static inline const QString kSourceProportion = QStringLiteral("Import Image keep source proportion");
    static inline const QString kCropProportion
        = QStringLiteral("Auto crop image to fit slideshow, keep best proportion for slideshow");

    PreferenceWndController(fm::DesktopServices& desktop, QWidget* parent = nullptr);

    // The settings' value for the key, or the fallback when none is stored.
    static QVariant preferenceValueForKey(const QString& key, const QVariant& fallback);
    static void setPreferenceValue(const QVariant& value, const QString& key);

    // Heard when a changed choice is applied: true when photos keep their proportion.
    void setDelegate(std::function<void(bool keepSource)> delegate) { delegate_ = std::move(delegate); }

    // Selects the row of the shared auto-crop flag; sent before each showing.
    void initAutoCropMode();
    // Applies the choice (see above); every way of closing ends here (the close button
    // and Escape reject, Done accepts).
    void windowShouldClose();
    // Where the file manager cannot show the data folder, the asker says its path.
    void setAsker(fm::Asker* asker) { asker_ = asker; }
    // Shows the data folder in the file manager.
    void showSavePath();

    QRadioButton* sourceRow() const { return rows_[0]; }
    QRadioButton* cropRow() const { return rows_[1]; }
    QLabel* lblShowPath() const { return lblShowPath_; }
    bool isKeepSourceRate() const { return isKeepSourceRate_; }

protected:
    void reject() override;
    void accept() override;

private:
    fm::DesktopServices& desktop_;
    fm::Asker* asker_ = nullptr;
    std::function<void(bool)> delegate_;
    WndTitleBackView* title_ = nullptr;
    QButtonGroup* mtImageProportion_ = nullptr;
    QRadioButton* rows_[2] = {nullptr, nullptr};
    QLabel* lblShowPath_ = nullptr;
    bool isKeepSourceRate_ = false;
};
