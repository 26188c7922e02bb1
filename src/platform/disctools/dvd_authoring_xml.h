#pragma once
// The control files of a DVD with a title menu: spumux's button list for a
// menu page and dvdauthor's description of the whole disc.
#include <string>
#include <vector>

#include "platform/disctools/disc_image.h"

namespace tovik {

// The text as an XML attribute value or element content.
std::string XmlEscaped(const std::string& text);

// spumux's list for one page: the overlays and the button areas, shown from
// the start of the menu's stream.
std::string SpumuxXml(const DiscMenuPage& page, bool ntsc);

// dvdauthor's disc: the menu pages (`menuFiles`, spumux's output, in page
// order) as the manager's title menu, each title in a title set of its own
// (`titleFiles` each title's files) with its chapters. A title ends back on
// the page that started it; "Play all" plays the titles in turn, and the
// menu key ends it.
std::string DvdAuthorXml(const std::vector<DiscMenuPage>& pages, const std::vector<std::string>& menuFiles,
                         const std::vector<DiscTitle>& titles, const std::vector<std::vector<std::string>>& titleFiles,
                         bool ntsc, bool wide, int chapterMinutes);

}  // namespace tovik
