/*
 * Rewrites the chunk positions in Lua's error text as places in the sheet or console. Told splits
 * the text into lines and has FindRefs collect the positions on each. It settles the traceback
 * frames first, where Choose uses Score to pick among the sources that share a name, and then the
 * positions in the message, which follow a matching frame where there is one. Rewritten then puts
 * the lines together again. A source is known throughout by its index in sources_, which Add
 * returns and ChunkClues::running refers to.
 */
#include "tools/chunk_map.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace zelk::run {
namespace {

// Lua 5.1's LUA_IDSIZE, which bounds every chunk name it shows.
constexpr std::size_t kIdSize = 60;

bool IsNamePart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Goes on past hits inside longer names: in "foobar = foo" the first "foo" is refused for the 'b'
// after it, and the second counts.
bool HasWord(const std::string& line, const std::string& word) {
  if (word.empty()) return false;
  for (std::size_t at = line.find(word); at != std::string::npos; at = line.find(word, at + 1)) {
    const bool before = at > 0 && IsNamePart(line[at - 1]);
    const bool after = at + word.size() < line.size() && IsNamePart(line[at + word.size()]);
    if (!before && !after) return true;
  }
  return false;
}

// The last part of a dotted or method name: what a definition line spells.
std::string LastPart(const std::string& name) {
  const std::size_t at = name.find_last_of(".:");
  return at == std::string::npos ? name : name.substr(at + 1);
}

// Gives at least one line, and an empty last one when the text ends in '\n', so that joining with
// '\n' in Told restores the text exactly.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', from)) {
    lines.push_back(text.substr(from, at - from));
    from = at + 1;
  }
  lines.push_back(text.substr(from));
  return lines;
}

// The words the message quotes, 'x': names of variables and fields.
std::vector<std::string> Quoted(const std::string& message) {
  std::vector<std::string> words;
  for (std::size_t at = message.find('\''); at != std::string::npos;) {
    const std::size_t end = message.find('\'', at + 1);
    if (end == std::string::npos) break;
    words.push_back(message.substr(at + 1, end - at - 1));
    at = message.find('\'', end + 1);
  }
  return words;
}

// What a message says after a position, NAME:N: TEXT.
std::string SaidAfter(const std::string& line, std::size_t end) {
  std::string after = line.substr(end);
  if (after.compare(0, 2, ": ") == 0) after.erase(0, 2);
  return after;
}

// "(to close 'function' at line N)": N, told as the place's line.
std::string ToldClose(const std::string& rest, const ChunkSource& source) {
  static const std::string open = "(to close '", at = "' at line ";
  const std::size_t start = rest.find(open);
  if (start == std::string::npos) return rest;
  const std::size_t mark = rest.find(at, start + open.size());
  if (mark == std::string::npos) return rest;
  const std::size_t digits = mark + at.size();
  std::size_t end = digits;
  while (end < rest.size() && std::isdigit(static_cast<unsigned char>(rest[end]))) ++end;
  if (end == digits || end - digits > 9) return rest;
  const int line = std::stoi(rest.substr(digits, end - digits));
  return rest.substr(0, digits) + std::to_string(source.offset + line) + rest.substr(end);
}

}  // namespace

// As Lua 5.1's luaO_chunkid words it.
std::string ChunkName(const std::string& source) {
  if (!source.empty() && source[0] == '=') return source.substr(1, kIdSize - 1);
  if (!source.empty() && source[0] == '@') {
    const std::size_t room = kIdSize - sizeof(" '...' ");
    const std::string path = source.substr(1);
    return path.size() > room ? "..." + path.substr(path.size() - room) : path;
  }
  std::size_t length = source.find_first_of("\n\r");
  if (length == std::string::npos) length = source.size();
  // The sizeof counts the closing null too: 60 - 17 leaves 43 characters of the first line. Cut
  // short, "x = 1\ny = 2" shows as [string "x = 1..."], while "x = 1" alone has no dots. The
  // result must equal Lua's wording exactly, or FindRefs will not recognise the name.
  const std::size_t room = kIdSize - sizeof(" [string \"...\"] ");
  if (length > room) length = room;
  if (length < source.size()) return "[string \"" + source.substr(0, length) + "...\"]";
  return "[string \"" + source + "\"]";
}

// NAME:N in a text, N the chunk's line.
struct ChunkMap::Ref {
  std::size_t start = 0, end = 0;  // of NAME:N
  std::string name;
  int line = 0;
  int source = -1;  // what it is told as; -1 for Lua's own name
};

// A traceback's frame: where it stands, and what it says of its function.
struct ChunkMap::Frame {
  bool mainChunk = false;
  std::string function;  // in function 'NAME'
  int defined = 0;       // in function <NAME:LINE>
};

int ChunkMap::Add(std::string where, int offset, const std::string& text) {
  sources_.push_back({std::move(where), offset, ChunkName(text), Lines(text)});
  return static_cast<int>(sources_.size()) - 1;
}

// The next Add gives out the removed index again, so clues must not hold on to it.
void ChunkMap::RemoveLast() {
  if (!sources_.empty()) sources_.pop_back();
}

// The positions come out in order and never overlap, which Rewritten depends on. Their source
// stays -1 until Told chooses one.
void ChunkMap::FindRefs(const std::string& line, std::vector<Ref>& refs) const {
  for (std::size_t at = 0; at < line.size(); ++at) {
    std::size_t longest = 0;
    for (const ChunkSource& source : sources_) {
      const std::string& name = source.name;
      if (name.size() > longest && line.compare(at, name.size(), name) == 0 && at + name.size() < line.size() &&
          line[at + name.size()] == ':')
        longest = name.size();
    }
    if (longest == 0) continue;
    std::size_t end = at + longest + 1;
    while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
    // A name without a number after it, or with more than nine digits, is no position; the scan
    // goes on from the next character.
    if (end == at + longest + 1 || end - (at + longest + 1) > 9) continue;
    refs.push_back({at, end, line.substr(at, longest), std::stoi(line.substr(at + longest + 1)), -1});
    // The loop's own increment then lands just past the number.
    at = end - 1;
  }
}

int ChunkMap::Score(const ChunkSource& source, int index, const Ref& ref, const Frame* frame,
                    const std::string& message, const ChunkClues& clues) const {
  int score = 0;
  const auto& lines = source.lines;
  bool running = false;
  for (int r : clues.running) running = running || r == index;
  if (frame != nullptr && frame->mainChunk && running) score += 8;
  if (frame != nullptr && frame->defined > 0) {
    // A function can only have been defined on a line that has the word "function", so a source
    // without it there cannot be the one.
    if (static_cast<std::size_t>(frame->defined) > lines.size() || !HasWord(lines[frame->defined - 1], "function"))
      return -1;
    if (!clues.called.empty() && HasWord(lines[frame->defined - 1], LastPart(clues.called))) score += 4;
  }
  if (frame != nullptr && !frame->function.empty()) {
    // Looks from the top down to the position's own line, because a function's definition opens no
    // later than the code running in it.
    for (int d = 0; d < ref.line; ++d)
      if (HasWord(lines[d], "function") && HasWord(lines[d], LastPart(frame->function))) {
        score += 4;
        break;
      }
  }
  // With no frame to go by, the innermost running chunk is the likeliest origin.
  if (frame == nullptr && !clues.running.empty() && clues.running.back() == index) score += 8;
  const std::string& at = lines[ref.line - 1];
  for (const std::string& word : Quoted(message))
    if (HasWord(at, word)) score += 2;
  // The minimum length matters because an empty message would be found in any line.
  if (message.size() >= 3 && at.find(message) != std::string::npos) score += 2;
  return score;
}

// The source the line is in, or -1 when two could be.
int ChunkMap::Choose(const Ref& ref, const Frame* frame, const std::string& message, const ChunkClues& clues) const {
  int best = -1, bestScore = INT_MIN;
  bool tied = false;
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    const ChunkSource& source = sources_[i];
    if (source.name != ref.name || ref.line < 1 || static_cast<std::size_t>(ref.line) > source.lines.size()) continue;
    const int score = Score(source, static_cast<int>(i), ref, frame, message, clues);
    if (score < 0) continue;
    if (score == bestScore) tied = true;
    if (score > bestScore) {
      best = static_cast<int>(i);
      bestScore = score;
      tied = false;
    }
  }
  return tied ? -1 : best;
}

// A frame's function, as the text after its position says it.
ChunkMap::Frame ChunkMap::FrameOf(const std::string& line, const std::vector<Ref>& refs) {
  static const std::string named = ": in function '";
  const std::string rest = line.substr(refs[0].end);
  Frame frame;
  frame.mainChunk = rest == ": in main chunk";
  // The text must be longer than `named`, or the opening quote could pass for the closing one as
  // well.
  if (rest.size() > named.size() && rest.compare(0, named.size(), named) == 0 && rest.back() == '\'')
    frame.function = rest.substr(named.size(), rest.size() - named.size() - 1);
  if (refs.size() > 1 && refs[1].name == refs[0].name) frame.defined = refs[1].line;
  return frame;
}

// The line with each position told as its source's place.
std::string ChunkMap::Rewritten(const std::string& line, const std::vector<Ref>& refs, bool inMessage) const {
  std::string out;
  std::size_t from = 0;
  for (std::size_t r = 0; r < refs.size(); ++r) {
    if (refs[r].source < 0) continue;
    const ChunkSource& source = sources_[refs[r].source];
    out += line.substr(from, refs[r].start - from) + source.where + ":" + std::to_string(source.offset + refs[r].line);
    from = refs[r].end;
    if (!inMessage) continue;
    const std::size_t next = r + 1 < refs.size() ? refs[r + 1].start : line.size();
    // In the message, the text up to the next position belongs to this one, so a "to close" line
    // there is counted in the same chunk.
    out += ToldClose(line.substr(from, next - from), source);
    from = next;
  }
  return out + line.substr(from);
}

std::string ChunkMap::Told(const std::string& text, const ChunkClues& clues) const {
  if (sources_.empty()) return text;
  std::vector<std::string> lines = Lines(text);
  // When there is no traceback this equals lines.size(): the frame loop does not run and each line
  // counts as message.
  const auto traceback = static_cast<std::size_t>(std::find(lines.begin(), lines.end(), "stack traceback:") - lines.begin());
  std::vector<std::vector<Ref>> refs(lines.size());
  for (std::size_t k = 0; k < lines.size(); ++k) FindRefs(lines[k], refs[k]);
  // What the message says at the position that a frame stands on.
  auto said = [&](const Ref& at) {
    for (std::size_t k = 0; k < traceback; ++k)
      for (const Ref& ref : refs[k])
        if (ref.name == at.name && ref.line == at.line) return SaidAfter(lines[k], ref.end);
    return std::string();
  };
  // The frames first: a position in the message is told as the frame that stands on it.
  std::vector<const Ref*> frames;
  for (std::size_t k = traceback + 1; k < lines.size(); ++k) {
    std::vector<Ref>& in = refs[k];
    // A frame line has its position right after the tab. Lines such as "\t[C]: in function
    // 'error'" have none there and are left out.
    if (in.empty() || lines[k][0] != '\t' || in[0].start != 1) continue;
    const Frame frame = FrameOf(lines[k], in);
    const int source = Choose(in[0], &frame, said(in[0]), clues);
    // The place where the function was defined is in the same chunk, so it takes the same source.
    for (Ref& ref : in)
      if (ref.name == in[0].name) ref.source = source;
    // These pointers stay good because `refs` and its inner vectors do not grow after FindRefs has
    // filled them.
    frames.push_back(&in[0]);
  }
  for (std::size_t k = 0; k < traceback; ++k) {
    for (Ref& ref : refs[k]) {
      const auto frame = std::find_if(frames.begin(), frames.end(),
                                      [&](const Ref* f) { return f->name == ref.name && f->line == ref.line; });
      // A frame that could not be told apart passes its -1 on, so message and traceback show the
      // same name. The first matching frame is used.
      ref.source = frame != frames.end() ? (*frame)->source : Choose(ref, nullptr, SaidAfter(lines[k], ref.end), clues);
    }
  }
  std::string joined;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k > 0) joined.push_back('\n');
    joined += Rewritten(lines[k], refs[k], k < traceback);
  }
  return joined;
}

}  // namespace zelk::run
