#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QLineEdit;
class QWidget;

// Helpers that give the windows the look their layouts ask for.

// The desktop's default sans font at a height in pixels (the layouts' "Segoe
// UI" of height -12 is FormFont(12)).
QFont FormFont(int pixelHeight, bool bold = false);

// A single, fixed border whose title bar carries only the system menu (no
// minimise or maximise box), with the given client size.
void SetSingleFixedBorder(QWidget* form, int clientWidth, int clientHeight);

// A label that sizes itself to its text, placed at left, top.
QLabel* PlaceLabel(QWidget* parent, const QString& text, int left, int top);

// Sets a self-sizing label's text and its size to fit it.
void SetCaption(QLabel* label, const QString& text);

// Makes `edit` a password edit that shows "*" for every character, whatever
// application style is in use.
void ShowAsAsterisks(QLineEdit* edit);

// The label's text colour, made and kept legible on its background whatever
// application style is in use (KeepTextColourLegible).
void SetFontColour(QLabel* label, const QColor& colour);

// A flat rectangle filled with colour, kept whatever application style is in
// use (panels and legend squares); labels on it given a text colour of their
// own stay legible on it.
void SetPanelColour(QWidget* panel, const QColor& colour);
