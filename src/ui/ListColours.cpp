#include "ui/ListColours.h"

#include <algorithm>
#include <cmath>

namespace {

double Linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// Each ink's colour on light and on dark list backgrounds: the hues of the
// lists' own look (yellow complete, red incomplete, orange busy, green
// transferring), deep enough for white and light enough for a dark grey.
struct InkPair {
    QColor onLight;
    QColor onDark;
};

InkPair InkColours(ui::ListInk ink) {
    switch (ink) {
    case ui::ListInk::Figure:
    case ui::ListInk::Busy:
        return {QColor(176, 80, 0), QColor(255, 160, 70)};
    case ui::ListInk::Host:
    case ui::ListInk::Open:
        return {QColor(128, 96, 0), QColor(240, 210, 60)};
    case ui::ListInk::Complete:
        return {QColor(128, 96, 0), QColor(255, 230, 0)};
    case ui::ListInk::Incomplete:
        return {QColor(200, 0, 0), QColor(255, 110, 110)};
    case ui::ListInk::Transferring:
        return {QColor(0, 120, 0), QColor(90, 220, 90)};
    case ui::ListInk::Registered:
        return {QColor(0, 90, 170), QColor(140, 190, 255)};
    case ui::ListInk::Text:
    case ui::ListInk::Name:
        break;
    }
    return {};
}

} // namespace

namespace ui {

double RelativeLuminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) +
           0.0722 * Linear(rgb.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool IsDarkBackground(const QColor& background) {
    return ContrastRatio(Qt::white, background) > ContrastRatio(Qt::black, background);
}

QColor ReadableOn(const QColor& colour, const QColor& background, double minimum) {
    const bool dark = IsDarkBackground(background);
    QColor shown = colour.toHsl();
    // Lightness in small steps towards white or black, which stand furthest
    // from the background; the hue and saturation stay.
    for (int step = 0; step < 100 && ContrastRatio(shown, background) < minimum; ++step) {
        const float next = std::clamp(shown.lightnessF() + (dark ? 0.01f : -0.01f), 0.0f, 1.0f);
        shown = QColor::fromHslF(shown.hslHueF(), shown.hslSaturationF(), next);
        if (next <= 0.0f || next >= 1.0f)
            break;
    }
    return shown.toRgb();
}

QColor DesktopInk(ListInk ink, const QColor& base, const QColor& text) {
    if (ink == ListInk::Text || ink == ListInk::Name)
        return ReadableOn(text, base);
    const InkPair pair = InkColours(ink);
    return ReadableOn(IsDarkBackground(base) ? pair.onDark : pair.onLight, base);
}

} // namespace ui
