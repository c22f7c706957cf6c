#include "QuorvinMedia/effects/LMFFEffectVideoStream.h"

#include "QuorvinMedia/core/lm_picture_buffer.h"
#include "QuorvinMedia/effects/LMFramePlacement.h"
#include "QuorvinMedia/effects/LMSubtitleRenderer.h"
#include "QuorvinMedia/image/LMVideoColour.h"

#include <QFontDatabase>

#include <climits>
#include <cmath>
#include <cstring>

namespace {
constexpr int kSubtitlePixelSize = 80;
} // namespace

LMFFEffectVideoStream::LMFFEffectVideoStream()
    : data_image_(std::make_shared<LMDataImage>())
{
    data_image_->setFormat(AV_PIX_FMT_RGBA);
}

int32_t LMFFEffectVideoStream::paddedRowLength(int32_t width)
{
    return width > 0 && width <= INT_MAX / 4 ? lm::pictureStride(4 * width) : 0;
}

void LMFFEffectVideoStream::writeFrame(const AVFrame* frame)
{
    writeFrame(frame, nullptr);
}

void LMFFEffectVideoStream::writeFrame(const AVFrame* frame, const DataProvider& dataProvider)
{
    if (!frame || !frame->data[0] || frame->width <= 0 || frame->height <= 0) {
        return;
    }
    const auto srcFormat = AVPixelFormat(frame->format);
    if (srcFormat == AV_PIX_FMT_NONE || !sws_isSupportedInput(srcFormat)) {
        return;
    }
    const double dw = std::round(frameDisplaySize_.width()), dh = std::round(frameDisplaySize_.height());
    const bool ownSize = !(dw >= 1 && dh >= 1 && dw <= INT_MAX / 32 && dh <= INT_MAX / 32);
    const int w = ownSize ? frame->width : int(dw);
    const int h = ownSize ? frame->height : int(dh);
    const int32_t rowLength = paddedRowLength(w);
    const qint64 size = qint64(rowLength) * h;
    // The rows and the slack after them, where the scaler's vector code writes past the
    // last row.
    const auto bytes = qint64(lm::planeBytes(rowLength, h));
    if (size <= 0 || bytes == 0) {
        return;
    }
    dataBuffer_ = dataProvider ? dataProvider(int32_t(size)) : QByteArray();

    // Taken out of the image so that nothing else shares it and it is written in place.
    QByteArray pixels = data_image_->data();
    data_image_->setData(QByteArray());
    if (pixels.size() < bytes) {
        pixels = QByteArray(bytes, '\0');
    }
    const auto dstFormat = AVPixelFormat(outputDataFormat().pix_fmt);
    SwsContext* ctx = sws_getCachedContext(swscontext_cached_.release(), frame->width, frame->height,
        srcFormat, w, h, dstFormat, SWS_BILINEAR, nullptr, nullptr, nullptr);
    swscontext_cached_.reset(ctx);
    if (ctx) {
        lm::applyColour(ctx, lm::sourceColour(*frame), lm::outputColour(dstFormat, h));
        uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(pixels.data()), nullptr, nullptr, nullptr};
        const int dstStride[4] = {rowLength, 0, 0, 0};
        if (sws_scale(ctx, frame->data, frame->linesize, 0, frame->height, dst, dstStride) > 0) {
            data_image_->setWidth(w);
            data_image_->setHeight(h);
            data_image_->setBytes_per_row(rowLength);
        }
    }
    data_image_->setData(pixels);
    if (!dataBuffer_.isEmpty()) {
        std::memcpy(
            dataBuffer_.data(), pixels.constData(), size_t(std::min<qint64>(dataBuffer_.size(), size)));
    }
}

std::shared_ptr<LMDataImage> LMFFEffectVideoStream::originImage() const
{
    if (dataBuffer_.isNull()) {
        return data_image_;
    }
    auto copy = std::make_shared<LMDataImage>(*data_image_);
    copy->setData(dataBuffer_);
    return copy;
}

LMFFVideoFormat LMFFEffectVideoStream::outputDataFormat() const
{
    LMFFVideoFormat format;
    format.pix_fmt = data_image_->format();
    // Truncated; NaN and negative sizes are no frame.
    auto side = [](double v) { return v >= 1 && v < INT_MAX ? int32_t(v) : 0; };
    format.width = side(outputSize_.width());
    format.height = side(outputSize_.height());
    return format;
}

QList<fm::EffectFilter> LMFFEffectVideoStream::colorFilter() const
{
    QList<fm::EffectFilter> filters;
    fm::EffectFilter controls = fm::EffectFilter::withName(QStringLiteral("CIColorControls"));
    controls.setValue(QStringLiteral("inputSaturation"), 2 * saturation_);
    controls.setValue(QStringLiteral("inputBrightness"), 2 * (brightness_ - 0.5f));
    controls.setValue(QStringLiteral("inputContrast"), 4 * contrast_);
    filters.push_back(controls);
    fm::EffectFilter hue = fm::EffectFilter::withName(QStringLiteral("CIHueAdjust"));
    hue.setValue(QStringLiteral("inputAngle"), (hue_ - 0.5f) * 6.28f);
    filters.push_back(hue);
    if (std::fabs(sharpness_ - 0.5f) > 0.001f) {
        fm::EffectFilter sharpen = fm::EffectFilter::withName(QStringLiteral("CISharpenLuminance"));
        sharpen.setValue(QStringLiteral("inputSharpness"), 2 * (sharpness_ - 0.5f));
        filters.push_back(sharpen);
    }
    return filters;
}

QFont LMFFEffectVideoStream::subtitleFont() const
{
    if (subtitleFont_) {
        return *subtitleFont_;
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(kSubtitlePixelSize);
    return font;
}

LMSubtitleText LMFFEffectVideoStream::subtitleAttributedText() const
{
    return LMSubtitleRenderer::attributedText(
        subtitleCurrentString_.value_or(QString()), subtitleColor(), subtitleFont(), subtitleShadow_);
}

fm::EffectImage LMFFEffectVideoStream::subtitleImageWithAttributedString(const LMSubtitleText& text) const
{
    return LMSubtitleRenderer::imageWithAttributedString(text, outputSize_, subtitlePosition_);
}

fm::EffectImage LMFFEffectVideoStream::currentSubtitleImage()
{
    if (!subtitleCurrentString_ || subtitleCurrentString_->isEmpty()) {
        return {};
    }
    if (subtitleCurrentString_ != subtitleImageString_) {
        subtitleImageString_ = subtitleCurrentString_;
        subtitleImage_ = LMSubtitleRenderer::place(
            subtitleImageWithAttributedString(subtitleAttributedText()), outputSize_, subtitlePosition_);
    }
    return subtitleImage_;
}

void LMFFEffectVideoStream::updateSubtitle()
{
    subtitleImageString_.reset();
    subtitleImage_ = fm::EffectImage();
}

fm::EffectImage LMFFEffectVideoStream::currentEffectImage()
{
    const fm::EffectImage source = originImage()->ciimage();
    if (source.isNull()) {
        return {};
    }
    const fm::EffectImage whole = mediaSubtitleImage_.compositedOver(source);
    const QRectF extent = whole.extent();
    fm::EffectImage picture = LMFramePlacement::cropAndCentre(whole, cropRect_);
    if (!extent.isEmpty() && (aspectType_ == 1 || aspectType_ == 2)) {
        const double shownWidth = aspectType_ == 2 ? std::round(cropRect_.height() / 9 * 16)
                                                   : std::round(cropRect_.height() / 3 * 4);
        picture = LMFramePlacement::scaleImage(picture, QSizeF(shownWidth / extent.width(), 1));
    }
    picture = picture.transformed(LMFramePlacement::mirrorRotateTransform(rotate_, hflip_, vflip_));
    const LMFFVideoFormat format = outputDataFormat();
    const QRectF output(0, 0, format.width, format.height);
    picture = LMFramePlacement::image(picture, zoomType_, output);
    picture = LMFramePlacement::applyEffectFilter(picture, effectFilter());
    return LMFramePlacement::finishFrame(picture, watermark_, currentSubtitleImage(), output);
}
