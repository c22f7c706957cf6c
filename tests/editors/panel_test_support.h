#pragma once
// What the option panel tests share: the application's settings in a scratch
// XDG_CONFIG_HOME, a delegate that records every report, and typing into a field as a
// person does (its old text selected, the new text, Return).

#include "Fenmoor/Editors/ItemEditorDelegate.h"

#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <vector>

namespace fmtest {

// The settings of the tests of a fixture in a folder of their own, as a fresh start.
class ScratchSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home_.isValid());
        oldConfig_ = qgetenv("XDG_CONFIG_HOME");
        config_ = home_.filePath(QStringLiteral(".config"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_));
        // QSettings keeps the folder it found first; point it at the scratch one.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config_);
    }
    void TearDown() override
    {
        if (oldConfig_.isEmpty()) {
            qunsetenv("XDG_CONFIG_HOME");
        } else {
            qputenv("XDG_CONFIG_HOME", oldConfig_);
        }
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    }
    const QString& configFolder() const { return config_; }

private:
    QTemporaryDir home_;
    QString config_;
    QByteArray oldConfig_;
};

class SpyPanelDelegate : public ItemEditorDelegate {
public:
    std::vector<QVariantMap> motions;
    int maxReports = 0;
    QStringList textMotions;
    QStringList transitions;

    void updatePhotoMotionDic(const QVariantMap& motion) override { motions.push_back(motion); }
    void updatePhotoMotionMax() override { ++maxReports; }
    void updateTextMotionName(const QString& name) override { textMotions << name; }
    void updateTransitionName(const QString& name) override { transitions << name; }
};

// Replaces the field's text by typing `text`; Return confirms it unless `confirm` is off.
inline void typeInto(QLineEdit* field, const QString& text, bool confirm = true)
{
    field->selectAll();
    QTest::keyClicks(field, text);
    if (confirm) {
        QTest::keyClick(field, Qt::Key_Return);
    }
}

} // namespace fmtest
