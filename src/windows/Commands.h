#pragma once

#include <QPixmap>
#include <QString>

// The program's addresses: it has no public site, so they live under the reserved "example" domain.
namespace Addresses {
inline constexpr char SupportEmail[] = "support@fractilo.example";
inline constexpr char WebSite[] = "fractilo.example";
inline constexpr char UserManual[] = "fractilo.example/manual";
inline constexpr char Copyright[] = "Copyright \u00A9 2026 The Fractilo developers";
} // namespace Addresses

// Hands the user manual's address to the URL opener; a failure to open it is ignored.
void OpenManual();

// The two pictures, each loaded once it loads at all: a missing file is tried again on the next call.
QPixmap Picture002();
QPixmap PictureIcon48();
