// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/PanelView.h"

#include "display/FontFit.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPalette>
#include <QWidget>

#include <algorithm>

namespace vrx {

namespace {

// Liberation Sans has Arial's metrics and equal-width digits in its bold face, which the
// readouts need; DejaVu Sans stands in where it is missing.
const QString readoutFace = QStringLiteral("Liberation Sans");
const QString windowFace = QStringLiteral("Liberation Sans");
const QString fallbackFace = QStringLiteral("DejaVu Sans");

QFont makeFont(const QString& face, int pixels, bool bold) {
    QFont f(face);
    f.setFamilies({face, fallbackFace});
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QString fromUtf8(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QRect rectOf(const Place& p) { return {p.left, p.top, p.width, p.height}; }

}  // namespace

QColor keyLabelInk(const QColor& box) { return box.lightnessF() < 0.5 ? QColor(180, 180, 180) : QColor(60, 60, 60); }

QFont panelFont(Look look) {
    switch (look) {
        case Look::keyLabel: return makeFont(windowFace, 11, true);
        case Look::modeIndicator: return makeFont(readoutFace, 32, true);
        case Look::statusWord: return makeFont(windowFace, 16, false);
        case Look::fwdReadout: return makeFont(readoutFace, 64, true);
        case Look::rflReadout: return makeFont(readoutFace, 48, true);
        case Look::windowFont: break;
    }
    return makeFont(windowFace, 11, false);
}

PanelView::PanelView(QWidget* clientArea, const DisplayModel& model) {
    for (int i = 0; i < labelCount; ++i) {
        const DisplayLabel& entry = model.label(static_cast<LabelId>(i));
        auto* w = new QLabel(fromUtf8(entry.caption), clientArea);
        w->setObjectName(fromUtf8(entry.name));
        w->setFont(panelFont(entry.look));
        QRect r = rectOf(entry.place);
        if (entry.look == Look::keyLabel) {
            // Inverse video: the box in the window-text colour, the text in the active-border
            // colour.
            QPalette pal = w->palette();
            const QColor box = pal.color(QPalette::WindowText);
            pal.setColor(QPalette::Window, box);
            pal.setColor(QPalette::WindowText, keyLabelInk(box));
            w->setPalette(pal);
            // Explicit roles: a label otherwise takes its parent's background role (the
            // window's button face) and draws with that role's colours.
            w->setBackgroundRole(QPalette::Window);
            w->setForegroundRole(QPalette::WindowText);
            w->setAutoFillBackground(true);
            w->setAlignment(Qt::AlignCenter);
            w->setWordWrap(true);
            w->setFont(fontToFit(w->font(), w->text(), r.size(), true));
        } else if (entry.look == Look::modeIndicator) {
            // "Peak", "True", "Avg" and "Power" stand side by side in their designed places,
            // read as words only with a gap between them: a wider face is made smaller so
            // that each word leaves at least half a space of its place free.
            const int gap = (QFontMetrics(w->font()).horizontalAdvance(QLatin1Char(' ')) + 1) / 2;
            w->setFont(fontToFit(w->font(), w->text(), {r.width() - gap, r.height()}));
        } else {
            // The places fit the original face; widen a caption that this face makes longer
            // so that it is never cut.
            const QFontMetrics fm(w->font());
            r.setWidth(std::max(r.width(), fm.horizontalAdvance(w->text()) + 1));
            r.setHeight(std::max(r.height(), fm.height()));
        }
        w->setGeometry(r);
        w->setVisible(entry.visible);
        labels_[i] = w;
        labelSeen_[i] = entry.revision;
    }
    for (int i = 0; i < textCount; ++i) {
        const DisplayText& entry = model.text(static_cast<TextId>(i));
        auto* w = new QLabel(clientArea);
        w->setObjectName(fromUtf8(entry.name));
        textFonts_[i] = panelFont(entry.look);
        w->setFont(textFonts_[i]);
        w->setGeometry(rectOf(entry.place));
        if (entry.look == Look::fwdReadout || entry.look == Look::rflReadout)
            w->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        else
            w->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        texts_[i] = w;
        setText(static_cast<TextId>(i), entry.text);
        w->show();
        textSeen_[i] = entry.revision;
    }
    lastModel_ = &model;
    lastRevision_ = model.revision();
}

void PanelView::setText(TextId id, const std::string& text) {
    QLabel* w = texts_[id];
    const QString s = fromUtf8(text);
    QFont f = textFonts_[id];
    // A text wider than its fixed box gets a smaller face rather than losing digits.
    const int width = QFontMetrics(f).horizontalAdvance(s);
    if (width > w->width() && width > 0) {
        const int pixels = std::max(8, f.pixelSize() * w->width() / width);
        f.setPixelSize(pixels);
    }
    if (w->font() != f) w->setFont(f);
    w->setText(s);
}

int PanelView::render(const DisplayModel& model) {
    const bool sameModel = &model == lastModel_;
    if (sameModel && model.revision() == lastRevision_) return 0;
    int changed = 0;
    for (int i = 0; i < labelCount; ++i) {
        const DisplayLabel& entry = model.label(static_cast<LabelId>(i));
        if (sameModel && entry.revision == labelSeen_[i]) continue;
        labelSeen_[i] = entry.revision;
        if (labels_[i]->isHidden() == entry.visible) {
            labels_[i]->setVisible(entry.visible);
            ++changed;
        }
    }
    lastModel_ = &model;
    for (int i = 0; i < textCount; ++i) {
        const DisplayText& entry = model.text(static_cast<TextId>(i));
        if (sameModel && entry.revision == textSeen_[i]) continue;
        textSeen_[i] = entry.revision;
        setText(static_cast<TextId>(i), entry.text);
        ++changed;
    }
    lastRevision_ = model.revision();
    return changed;
}

QColor PanelView::alarmColour() { return QColor(0xE0, 0x00, 0x00); }

void PanelView::showAlarm(QLabel* w, bool on) {
    // Only the text colour changes; switching it off gives the label back the palette it had,
    // which inherits from the window again.
    const auto it = normalPalettes_.find(w);
    if (on == (it != normalPalettes_.end())) return;
    if (on) {
        normalPalettes_.emplace(w, w->palette());
        QPalette pal = w->palette();
        // The role the label draws its text with: on the panel's button face that is not
        // WindowText but the role contrasting with the face.
        pal.setColor(w->foregroundRole(), alarmColour());
        pal.setColor(QPalette::WindowText, alarmColour());
        w->setPalette(pal);
    } else {
        w->setPalette(it->second);
        normalPalettes_.erase(it);
    }
}

void PanelView::showAlarm(TextId id, bool on) { showAlarm(texts_[id], on); }

void PanelView::showAlarm(LabelId id, bool on) { showAlarm(labels_[id], on); }

}  // namespace vrx
