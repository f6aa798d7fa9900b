#include "settings/shop_setting.h"

#include "settings/window_options.h"

#include <QSettings>
#include <QStringList>

QString ShopDatabaseSetting(const QString& settingsFolder) {
    const QString variable = qEnvironmentVariable(ShopDatabaseVariable).trimmed();
    if (!variable.isEmpty())
        return variable;
    const QSettings file(WindowOptionsPath(settingsFolder), QSettings::IniFormat);
    const QVariant value = file.value(QStringLiteral("Shop/Database"));
    // An unquoted value with commas reads as a list: it was one string.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(',')).trimmed();
    return value.toString().trimmed();
}
