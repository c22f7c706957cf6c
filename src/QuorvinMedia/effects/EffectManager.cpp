#include "QuorvinMedia/effects/EffectManager.h"

#include "QuorvinMedia/effects/ArrayFilter.h"

#include <QColor>
#include <QPointF>
#include <QVector3D>

#include <utility>

const QString EffectManager::kEffectNamesKey = QStringLiteral("effectNames");

namespace {

const QString kSaturation = QStringLiteral("inputSaturation");
const QString kBrightness = QStringLiteral("inputBrightness");
const QString kContrast = QStringLiteral("inputContrast");
const QString kColor = QStringLiteral("inputColor");
const QString kIntensity = QStringLiteral("inputIntensity");
const QString kRadius = QStringLiteral("inputRadius");
const QString kCenter = QStringLiteral("inputCenter");
const QString kAngle = QStringLiteral("inputAngle");

// Every number of the table is set as a float, as the effects were tuned with.
QVariant number(double v)
{
    return QVariant(float(v));
}

fm::EffectFilter configured(const QString& name, std::initializer_list<std::pair<QString, QVariant>> values)
{
    fm::EffectFilter f = fm::EffectFilter::withName(name);
    for (const auto& [key, value] : values) {
        f.setValue(key, value);
    }
    return f;
}

fm::EffectFilter colorControls(double saturation, double brightness, double contrast)
{
    return configured(QStringLiteral("CIColorControls"),
        {{kSaturation, number(saturation)}, {kBrightness, number(brightness)},
            {kContrast, number(contrast)}});
}

fm::EffectFilter monochrome(int r, int g, int b)
{
    return configured(QStringLiteral("CIColorMonochrome"),
        {{kColor, QColor::fromRgbF(r / 255.0f, g / 255.0f, b / 255.0f)}, {kIntensity, number(1)}});
}

fm::EffectFilter greyMonochrome()
{
    return configured(QStringLiteral("CIColorMonochrome"),
        {{kColor, QColor::fromRgbF(0.6f, 0.6f, 0.6f)}, {kIntensity, number(1)}});
}

fm::EffectFilter gloom()
{
    return configured(QStringLiteral("CIGloom"), {{kRadius, number(30)}, {kIntensity, number(1)}});
}

} // namespace

EffectManager::EffectManager()
    : effects_(makeEffects())
{ }

EffectManager& EffectManager::manager()
{
    static EffectManager shared;
    return shared;
}

QVariantMap EffectManager::makeEffects()
{
    // The table asks the effect layer for "ArrayFilter", so it must be registered first.
    ArrayFilter::initialize();
    const std::pair<QString, fm::EffectFilter> table[] = {
        {"1935", colorControls(0, 0.00949, 1.353)},
        {"1955", colorControls(0, 0.3592, 1.6258)},
        {"1960", colorControls(0.664, 0.2781, 1.407)},
        {"1970", colorControls(0.8281, 0.1744, 1.5788)},
        {"Color Invert", configured(QStringLiteral("CIColorInvert"), {})},
        {"Exposure", configured(QStringLiteral("CIExposureAdjust"), {{"inputEV", number(3.0)}})},
        {"Blur", configured(QStringLiteral("CIGaussianBlur"), {{kRadius, number(10)}})},
        {"Sharpen", configured(QStringLiteral("CISharpenLuminance"), {{"inputSharpness", number(10)}})},
        {"Vibrance", colorControls(1.58, -0.02, 1.08)},
        {"Big Softie", colorControls(0.718, 0, 1.0)},
        {"SpotLight",
            configured(QStringLiteral("CISpotLight"),
                {{"inputLightPosition", QVector3D(400, 400, 1000)},
                    {"inputLightPointsAt", QVector3D(200, 200, 0)}, {"inputBrightness", number(4.5)},
                    {"inputConcentration", number(1.5)}, {kColor, QColor::fromRgbF(1, 1, 1)}})},
        {"Line Screen",
            configured(QStringLiteral("CILineScreen"),
                {{kCenter, QPointF(0, 0)}, {kAngle, number(180)}, {"inputWidth", number(5)},
                    {"inputSharpness", number(0.7)}})},
        {"Black White", greyMonochrome()},
        {"Blackout B&W",
            ArrayFilter::withFilters({greyMonochrome(),
                configured(QStringLiteral("CIExposureAdjust"), {{"inputEV", number(2.5478)}})})},
        {"Color Control", configured(QStringLiteral("CIHueAdjust"), {{kAngle, number(3.14)}})},
        {"Monochrome", monochrome(132, 97, 153)},
        {"Glow", ArrayFilter::withFilters({gloom(), colorControls(1, 0.25, 2.2)})},
        {"Gloom", gloom()},
        {"Bloom", configured(QStringLiteral("CIBloom"), {{kRadius, number(40)}, {kIntensity, number(1)}})},
        {"Pixellate",
            configured(QStringLiteral("CIHexagonalPixellate"),
                {{kCenter, QPointF(0, 0)}, {"inputScale", number(8)}})},
        {"Bright", colorControls(1.9, 0.3, 1.78)},
        {"Copper", monochrome(43, 222, 248)},
        {"Classical", configured(QStringLiteral("CISepiaTone"), {{kIntensity, number(1)}})},
        {"New Effection", monochrome(252, 146, 41)},
    };
    QVariantMap effects;
    QStringList names;
    for (const auto& [name, filter] : table) {
        effects.insert(name, QVariant::fromValue(filter));
        names.push_back(name);
    }
    effects.insert(kEffectNamesKey, names);
    return effects;
}

fm::EffectFilter EffectManager::filterWithName(const QString& name) const
{
    const QVariantMap table = effects();
    // Only listed names are effects: the list's own key is not one.
    if (!table.value(kEffectNamesKey).toStringList().contains(name)) {
        return {};
    }
    const QVariant v = table.value(name);
    return v.canConvert<fm::EffectFilter>() ? v.value<fm::EffectFilter>() : fm::EffectFilter();
}

QStringList EffectManager::allFilterNames() const
{
    return effects().value(kEffectNamesKey).toStringList();
}

QList<fm::EffectFilter> EffectManager::allFilters() const
{
    QList<fm::EffectFilter> out;
    for (const QString& name : allFilterNames()) {
        const fm::EffectFilter f = filterWithName(name);
        if (!f.isNull()) {
            out.push_back(f);
        }
    }
    return out;
}
