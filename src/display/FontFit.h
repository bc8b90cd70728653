// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The windows are laid out in fixed places for the face they were designed with; another face
// (DejaVu Sans where Liberation Sans is missing) is wider. A text that would not fit its place
// gets the same face a little smaller instead of being cut or running into its neighbour.

#include <QFont>
#include <QLabel>
#include <QSize>
#include <QString>

namespace vrx {

// `font`, made smaller in small steps until `text` fits `room` (on one line, or word-wrapped
// when `wrap`), down to a floor of about 5 pt / 7 px; unchanged when it fits already.
QFont fontToFit(QFont font, const QString& text, QSize room, bool wrap = false);

// A one-line label sized to its text as its font draws it: at least the size hint, and never
// narrower than the text's advance and ink, nor lower than a line.
void fitLabelToText(QLabel* label);

}  // namespace vrx
