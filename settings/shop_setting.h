#pragma once
// Which shop database the programs of this PC record in, if any: a
// PostgreSQL connection string. KATREL_SHOP_DATABASE names it for a service
// (the watch under systemd or the task scheduler); else [Shop] Database in
// katrel.ini beside nastr.dat. Empty: this PC keeps its own journal only.
#include <QString>

inline constexpr char ShopDatabaseVariable[] = "KATREL_SHOP_DATABASE";

// The setting for the programs whose nastr.dat is in `settingsFolder`.
QString ShopDatabaseSetting(const QString& settingsFolder);
