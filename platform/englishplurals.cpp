#include <QCoreApplication>
#include <QTranslator>

// Texts that count something are written once, with "%n" and "(s)" ("%n file(s)"); English reads them as "1 file"
// and "30 files" through this translation of its own, which holds only those texts (lupdate -pluralonly). It is
// installed as each application object is made, before the translators of the user's language, which are asked
// first since they come later.
namespace
{
void installEnglishPlurals()
{
  auto *translator = new QTranslator(QCoreApplication::instance());
  if (translator->load(QStringLiteral(":/translations/tavorin_en.qm")))
    QCoreApplication::installTranslator(translator);
  else
    delete translator;
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(installEnglishPlurals)
