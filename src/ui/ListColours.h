#pragma once
// The colours of the lists' texts. The lists' own look is black with green
// text, each state in a colour of its own (the list classes hold those). With
// the desktop's colours chosen, a list takes the desktop's palette (light or
// dark) and each kind of text ("ink") a colour of the same meaning that is
// readable on that palette's list background: a contrast ratio of at least
// kMinContrast (WCAG 2) against it.
#include <QColor>

namespace ui {

inline constexpr double kMinContrast = 4.5;

// What a text in a list says, for the colour it takes.
enum class ListInk {
    Text,     // ordinary text
    Name,     // a file's or node's name
    Figure,   // a size or a file count
    Host,     // the sharing node of a file
    Open,     // an open connection
    Complete, // the transfer states
    Incomplete,
    Busy,
    Transferring,
    Registered,
};

// WCAG 2 relative luminance (0 black .. 1 white) and contrast ratio (1 .. 21).
double RelativeLuminance(const QColor& colour);
double ContrastRatio(const QColor& a, const QColor& b);
// Whether light text reads better than dark text on `background`.
bool IsDarkBackground(const QColor& background);
// `colour`, made lighter (on a dark background) or darker (on a light one)
// until its contrast ratio against `background` is at least `minimum`.
QColor ReadableOn(const QColor& colour, const QColor& background, double minimum = kMinContrast);
// The colour of `ink` on a desktop palette whose list background is `base`
// and whose text colour is `text`.
QColor DesktopInk(ListInk ink, const QColor& base, const QColor& text);

} // namespace ui
