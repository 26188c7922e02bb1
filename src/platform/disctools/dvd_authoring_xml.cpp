/*
 * Builds the XML text that spumux and dvdauthor read for a DVD with a title menu. SpumuxXml gives
 * one page's button areas the names b1, b2 and so on, and DvdAuthorXml gives that page's buttons
 * the same names in the same order, so each command lands on the area drawn for it. Navigation
 * rests on three general registers shared by the button commands, the first page's pre-command and
 * each title's post-command. A button records its page and the "Play all" state, and a title's
 * post marks the end and calls page 1. Page 1's pre then goes on with the next title or returns to
 * the recorded page.
 */
#include "platform/disctools/dvd_authoring_xml.h"

#include "platform/messages/messages.h"

namespace tovik {
namespace {

// General registers of the menu program: g1 the next title of "Play all"
// (0: not playing all), g2 the page to come back to, g3 set when a title
// ended (rather than the menu key being pressed).
std::string PageCommand(int page) { return FormatMessage("g2 = %d; jump vmgm menu %d;", page, page); }

// `page` is 1-based, as in "vmgm menu N". PlayTitle clears g1 so the title's end goes back to the
// menu instead of on to the next title.
std::string ButtonCommand(const DiscMenuButton& button, int page) {
  switch (button.action) {
    case DiscMenuAction::PlayTitle:
      return FormatMessage("g1 = 0; g2 = %d; jump title %d;", page, button.nTitle);
    case DiscMenuAction::PlayAll:
      return FormatMessage("g1 = 1; g2 = %d; jump title 1;", page);
    case DiscMenuAction::PreviousPage:
      return PageCommand(page - 1);
    case DiscMenuAction::NextPage:
      return PageCommand(page + 1);
  }
  return {};
}

// The first page runs first after every title: it goes on with "Play all",
// or back to the page the viewer came from.
std::string FirstPagePre(size_t titles, size_t pages) {
  // For 3 titles and 2 pages it gives "if (g3 == 1) { g3 = 0; if (g1 == 2) jump title 2; if (g1 ==
  // 3) jump title 3; } g1 = 0; if (g2 == 2) jump vmgm menu 2; ". After title 3 of "Play all", g1
  // is 4, matches nothing, and the menu comes back.
  std::string pre = "if (g3 == 1) { g3 = 0; ";
  // Starts at 2 because the PlayAll button itself jumps to title 1.
  for (size_t t = 2; t <= titles; ++t) pre += FormatMessage("if (g1 == %zu) jump title %zu; ", t, t);
  pre += "} g1 = 0; ";
  for (size_t p = 2; p <= pages; ++p) pre += FormatMessage("if (g2 == %zu) jump vmgm menu %zu; ", p, p);
  return pre;
}

}  // namespace

// Only the five XML special characters are replaced; every other byte, multibyte UTF-8 included,
// is copied as it is.
std::string XmlEscaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string SpumuxXml(const DiscMenuPage& page, bool ntsc) {
  std::string xml = FormatMessage("<subpictures format=\"%s\">\n <stream>\n", ntsc ? "NTSC" : "PAL");
  // force="yes" shows the overlay from the first moment, so the buttons stay visible on the still
  // without being asked for.
  xml += FormatMessage("  <spu start=\"00:00:00.00\" force=\"yes\" highlight=\"%s\" select=\"%s\">\n",
                       XmlEscaped(page.highlight).c_str(), XmlEscaped(page.select).c_str());
  for (size_t i = 0; i < page.buttons.size(); ++i) {
    const DiscMenuButton& b = page.buttons[i];
    xml += FormatMessage("   <button name=\"b%zu\" x0=\"%d\" y0=\"%d\" x1=\"%d\" y1=\"%d\"/>\n", i + 1, b.x0, b.y0,
                         b.x1, b.y1);
  }
  return xml + "  </spu>\n </stream>\n</subpictures>\n";
}

std::string DvdAuthorXml(const std::vector<DiscMenuPage>& pages, const std::vector<std::string>& menuFiles,
                         const std::vector<DiscTitle>& titles, const std::vector<std::vector<std::string>>& titleFiles,
                         bool ntsc, bool wide, int chapterMinutes) {
  const std::string video = FormatMessage("<video format=\"%s\" aspect=\"%s\"%s/>", ntsc ? "ntsc" : "pal",
                                          wide ? "16:9" : "4:3", wide ? " widescreen=\"nopanscan\"" : "");
  std::string xml = "<dvdauthor>\n <vmgm>\n  <menus>\n   " + video + "\n";
  if (wide) xml += "   <subpicture><stream id=\"0\" mode=\"widescreen\"/></subpicture>\n";
  for (size_t p = 0; p < pages.size(); ++p) {
    // The first page is the entry for the title menu, so it is "vmgm menu 1", the page every
    // title's post calls.
    xml += p == 0 ? "   <pgc entry=\"title\">\n" : "   <pgc>\n";
    if (p == 0) xml += "    <pre>" + FirstPagePre(titles.size(), pages.size()) + "</pre>\n";
    // pause="inf" holds the still until a button is chosen; menuFiles needs at least one entry for
    // each page.
    xml += "    <vob file=\"" + XmlEscaped(menuFiles[p]) + "\" pause=\"inf\"/>\n";
    for (size_t b = 0; b < pages[p].buttons.size(); ++b)
      xml += FormatMessage("    <button name=\"b%zu\">%s</button>\n", b + 1,
                           ButtonCommand(pages[p].buttons[b], static_cast<int>(p) + 1).c_str());
    xml += "   </pgc>\n";
  }
  xml += "  </menus>\n </vmgm>\n";
  for (size_t t = 0; t < titles.size(); ++t) {
    xml += " <titleset>\n  <titles>\n   " + video + "\n   <pgc>\n";
    // A title made of several files gets "0" on each file, so every file starts a chapter and only
    // a single-file title gets marks every chapterMinutes.
    for (size_t f = 0; f < titleFiles[t].size(); ++f) {
      // Marks are times within the file: the title's go with its first file.
      const std::string marks = f == 0 && titleFiles[t].size() == 1 ? ChapterMarks(titles[t].dSeconds, chapterMinutes)
                                                                     : "0";
      xml += "    <vob file=\"" + XmlEscaped(titleFiles[t][f]) + "\" chapters=\"" + marks + "\"/>\n";
    }
    // g1 advances only while playing all, since PlayTitle left it at 0.
    xml += FormatMessage("    <post>if (g1 != 0) g1 = g1 + 1; g3 = 1; call vmgm menu 1;</post>\n");
    xml += "   </pgc>\n  </titles>\n </titleset>\n";
  }
  return xml + "</dvdauthor>\n";
}

}  // namespace tovik
