#include "run/describe.h"

#include "output/run_input.h"
#include "platform/platform.h"
#include "text/text_reader.h"

namespace {

constexpr size_t kDataReadSize = 64 * 1024;

bool contains(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

}  // namespace

std::string_view describeLine(const char* dataPath, uint64_t lineNo) {
  static char block[kDataReadSize];
  static char description[kLineBufferSize];
  // The data file is opened anew for every block: should it have become
  // standard output's file since the run began ("ln -f REPORT nodediff.dat"),
  // the report would be read back as descriptions.
  RunInput in;
  if (openRunInput(dataPath, InputOpen::kFirst, &in) != InputStatus::kOpened) return "<< can't open data file >>";
  int fd = in.fd;
  TextReader r;
  textStart(&r, fd, block, sizeof block, 0);
  // Whole lines, not pieces: a long description must not move the ones
  // after it off the lines they describe.
  size_t len = 0;
  int got = textSkipLines(&r, lineNo - 1);
  if (got > 0) got = textReadLine(&r, description, &len);
  platformClose(fd);
  if (got == 0) return "<< line not documented >>";
  if (got < 0) return "<< can't read data file >>";
  return {description, len};
}

namespace {

// Every marker that is one text, written exactly so, and the bit it sets: a
// new marker is one more row.
struct MarkerText {
  std::string_view text;
  unsigned mark;
};
constexpr MarkerText kMarkerTexts[] = {
    {"(differs per node)", kMarkPerNode},
    {"(often differs per node)", kMarkPerNode},
    {"(one per node)", kMarkOnePerNode},
    {"(must match the configuration)", kMarkMustMatch},
    {"(yes/no)", kMarkYesNo},
};

}  // namespace

unsigned findMarkers(std::string_view description, std::string* version) {
  unsigned marks = 0;
  for (const MarkerText& m : kMarkerTexts) {
    if (contains(description, m.text)) marks |= m.mark;
  }
  // V runs from the nearest "(" before " ends here)"; an end text that has
  // no such "(", or a ")" on the way, or nothing at all, is no marker, and
  // the next one is looked at.
  constexpr std::string_view kEnds = " ends here)";
  for (size_t at = description.find(kEnds); at != std::string_view::npos; at = description.find(kEnds, at + 1)) {
    size_t open = description.rfind('(', at);
    if (open == std::string_view::npos) continue;
    std::string_view v = description.substr(open + 1, at - open - 1);
    if (v.empty() || contains(v, ")")) continue;
    marks |= kMarkVersionEnd;
    version->assign(v);
    break;
  }
  return marks;
}

std::string_view yesNoMeaning(unsigned marks, std::string_view value) {
  // An empty meaning is "", not a null view: it is written by copying from it.
  if ((marks & kMarkYesNo) == 0) return "";
  // PCBoard itself reads only -1 as yes; anything but the two values it
  // writes is shown as it is, not guessed at.
  if (value == "-1") return "yes";
  if (value == "0") return "no";
  return "";
}

void loadMarkedLines(const char* dataPath, MarkedLines* marked) {
  std::vector<MarkedLine>* out = &marked->lines;
  out->clear();
  marked->error = 0;
  // A data file that has become standard output's file since the start
  // ("ln -f REPORT nodediff.dat") would give the report's own lines as
  // markers.
  RunInput in;
  InputStatus opened = openRunInput(dataPath, InputOpen::kFirst, &in);
  if (opened == InputStatus::kCantOpen) marked->error = in.error;
  if (opened != InputStatus::kOpened) return;
  int fd = in.fd;
  std::vector<char> block(kDataReadSize);
  char description[kLineBufferSize];
  TextReader r;
  textStart(&r, fd, block.data(), block.size(), 0);
  std::string version;
  size_t len = 0;
  int got;
  for (uint64_t lineNo = 1; (got = textReadLine(&r, description, &len)) > 0; ++lineNo) {
    version.clear();
    unsigned marks = findMarkers(std::string_view(description, len), &version);
    if (marks != 0) out->push_back({lineNo, marks, version});
  }
  platformClose(fd);
  // Markers of a file read only in part would make the lines after the
  // failure look unmarked while those before it count: none count.
  if (got < 0) {
    out->clear();
    marked->error = got;
  }
}
