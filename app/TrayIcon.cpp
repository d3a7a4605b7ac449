#include "TrayIcon.h"

#include <QIcon>

namespace VantorLayout {

TrayIcon::TrayIcon(VantorGlobals::TranslationList i18n, QWidget* parent)
    : QSystemTrayIcon(parent), _texts(std::move(i18n))
{
    setIcon(QIcon(QStringLiteral(":/resources/img/corvane.png")));
}

void TrayIcon::setIconState(VantorGlobals::SyncState::SyncProcessState state)
{
    _state = state;
}

void TrayIcon::SLOT_setTexts(VantorGlobals::TranslationList i18nObject)
{
    _texts = std::move(i18nObject);
}

}  // namespace VantorLayout
