// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPalette>
#include <QRect>
#include <QString>
#include <cmath>

// Colour measurements on rendered widgets, and the desktop palettes the window is tried under.
namespace Contrast {

// WCAG 2 relative luminance of an sRGB colour.
inline double luminance(const QColor &colour)
{
    const auto linear
        = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF())
        + 0.0722 * linear(colour.blueF());
}

// WCAG 2 contrast ratio, from 1 (the same) to 21 (black on white).
inline double ratio(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What a piece of rendered text measures: its background (the most common colour in the
// area), its text colour (the colour farthest from the background) and how many pixels are
// drawn in colours at least 4.5:1 away from the background.
struct Measure
{
    QColor background;
    QColor text;
    double contrast = 1;
    int readablePixels = 0;

    QString describe() const
    {
        return QStringLiteral("%1 on %2: %3:1, %4 readable pixels")
            .arg(text.name(), background.name())
            .arg(contrast, 0, 'f', 2)
            .arg(readablePixels);
    }
};

inline Measure measure(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    Measure m;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            m.background = QColor::fromRgb(it.key());
        }
    }
    m.text = m.background;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double r = ratio(QColor::fromRgb(it.key()), m.background);
        if (r > m.contrast) {
            m.contrast = r;
            m.text = QColor::fromRgb(it.key());
        }
        if (r >= 4.5)
            m.readablePixels += it.value();
    }
    return m;
}

// A palette with the same colour for a role in every colour group.
inline void setAll(QPalette &palette, QPalette::ColorRole role, const QColor &colour)
{
    palette.setColor(QPalette::All, role, colour);
}

// A dark desktop: light text on dark grounds (close to GNOME's Adwaita dark).
inline QPalette darkPalette()
{
    QPalette p;
    setAll(p, QPalette::Window, QColor(0x35, 0x35, 0x35));
    setAll(p, QPalette::WindowText, QColor(0xee, 0xee, 0xec));
    setAll(p, QPalette::Base, QColor(0x2d, 0x2d, 0x2d));
    setAll(p, QPalette::AlternateBase, QColor(0x3a, 0x3a, 0x3a));
    setAll(p, QPalette::Text, QColor(0xee, 0xee, 0xec));
    setAll(p, QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    setAll(p, QPalette::ButtonText, QColor(0xee, 0xee, 0xec));
    setAll(p, QPalette::Highlight, QColor(0x15, 0x53, 0x9e));
    setAll(p, QPalette::HighlightedText, Qt::white);
    setAll(p, QPalette::ToolTipBase, QColor(0x20, 0x20, 0x20));
    setAll(p, QPalette::ToolTipText, Qt::white);
    setAll(p, QPalette::PlaceholderText, QColor(0x91, 0x91, 0x91));
    for (const auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        p.setColor(QPalette::Disabled, role, QColor(0x91, 0x91, 0x90));
    return p;
}

// A high-contrast desktop: yellow text on black.
inline QPalette highContrastPalette()
{
    QPalette p;
    for (const auto role : { QPalette::Window, QPalette::Base, QPalette::AlternateBase, QPalette::Button,
             QPalette::ToolTipBase })
        setAll(p, role, Qt::black);
    for (const auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
             QPalette::ToolTipText, QPalette::PlaceholderText })
        setAll(p, role, Qt::yellow);
    setAll(p, QPalette::Highlight, Qt::cyan);
    setAll(p, QPalette::HighlightedText, Qt::black);
    for (const auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        p.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x00));
    return p;
}

} // namespace Contrast
