#pragma once
// Lua names a chunk of source by its first line only, so blocks that begin
// alike share a name. Knowing every chunk's whole text, and what Lua says
// beside the name (a traceback's frames, the line a function was defined
// on, the words of the message), the map tells each chunk line back as the
// line it stands on in the sheet or the console.
#include <string>
#include <vector>

namespace zelk::run {

struct ChunkSource {
  std::string where;   // the sheet's name, or "stdin"
  int offset = 0;      // line N of the chunk stands on line offset + N there
  std::string name;    // as Lua shows it in messages: [string "first line..."]
  std::vector<std::string> lines;
};

// What the run knows of the error beyond its text.
struct ChunkClues {
  std::vector<int> running;  // the sources that calls under way are running, innermost last
  std::string called;        // the Lua function that the call under way calls, if any
};

// Lua's short name of a chunk loaded from `source` as a string.
std::string ChunkName(const std::string& source);

class ChunkMap {
 public:
  // Its index, for ChunkClues::running.
  int Add(std::string where, int offset, const std::string& text);
  // Forgets the last one added: a console chunk that needs more lines.
  void RemoveLast();

  // `text` with every chunk line of a known source told as WHERE:LINE, and
  // the line of "(to close 'X' at line N)" as that place's line. A line that
  // cannot be told apart between sources keeps Lua's name.
  std::string Told(const std::string& text, const ChunkClues& clues) const;

 private:
  struct Ref;
  struct Frame;
  void FindRefs(const std::string& line, std::vector<Ref>& refs) const;
  static Frame FrameOf(const std::string& line, const std::vector<Ref>& refs);
  std::string Rewritten(const std::string& line, const std::vector<Ref>& refs, bool inMessage) const;
  int Choose(const Ref& ref, const Frame* frame, const std::string& message, const ChunkClues& clues) const;
  int Score(const ChunkSource& source, int index, const Ref& ref, const Frame* frame, const std::string& message,
            const ChunkClues& clues) const;

  std::vector<ChunkSource> sources_;
};

}  // namespace zelk::run
