#pragma once

#include <QString>

#include <memory>

class QProgressDialog;
class QWidget;

// The progress dialog of a storyboard load or save: window-modal to parent, titled with the application's name,
// without a cancel button (a half-read or half-written document is worth nothing) and shown only when the
// work lasts long enough to be noticed. Null without a parent, so that tests and tools run without dialogs.
std::unique_ptr<QProgressDialog> makeFileProgressDialog(const QString &label, int maximum, QWidget *parent);
