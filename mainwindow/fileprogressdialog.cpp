#include "fileprogressdialog.h"

#include "tapp.h"

#include <QProgressDialog>

FileProgressDialog::FileProgressDialog(QWidget *parent) : m_parent(parent) {}

FileProgressDialog::~FileProgressDialog() = default;

void FileProgressDialog::begin(const QString &label, int maximum)
{
  if (!m_parent)
    return;
  m_dialog = std::make_unique<QProgressDialog>(label, QString(), 0, maximum, m_parent,
                                               Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
  m_dialog->setCancelButton(nullptr);
  m_dialog->setWindowModality(Qt::WindowModal);
  m_dialog->setWindowTitle(TApp::instance()->getAppName());
  m_dialog->setMinimumDuration(400);
  m_dialog->setMinimumWidth(300);
}

void FileProgressDialog::setValue(int value)
{
  if (m_dialog)
    m_dialog->setValue(value);
}

void FileProgressDialog::end()
{
  m_dialog.reset();
}
