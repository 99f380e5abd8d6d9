// The output buffer: which writes its text leaves in, whichever way it went
// in (pieces, bytes, text written in place), and that a failed write loses
// nothing that a later flush could still hand on.
#include "common/output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "format/error.h"

namespace tab {
namespace {

constexpr std::size_t kBlock = Output::kBlockSize;

// Keeps every write it is handed; the write numbered `fail_at` (from 1)
// throws instead, once.
class WriteLog : public Output {
 public:
  explicit WriteLog(std::size_t fail_at = 0) : fail_at_(fail_at) {}
  std::vector<std::string> writes;

  std::string all() const {
    std::string s;
    for (const std::string& w : writes) s += w;
    return s;
  }

 protected:
  void deliver(std::string_view bytes) override {
    if (++calls_ == fail_at_) throw Error("write failed");
    writes.emplace_back(bytes);
  }

 private:
  std::size_t fail_at_;
  std::size_t calls_ = 0;
};

// Text in which a byte lost, doubled or moved shows.
std::string text_of(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + i / 251);
  return s;
}

enum class Way { kWrite, kPut, kRoom };
struct Piece {
  Way way;
  std::size_t size;  // 1 for kPut
};

// Writes `text` in the pieces of `plan`, over and over. A piece written in
// place fills the whole room it asks for first, as the escapers store
// whole blocks past what they keep.
void write_in_pieces(Output& out, std::string_view text, const std::vector<Piece>& plan) {
  for (std::size_t k = 0; !text.empty(); ++k) {
    const Piece& p = plan[k % plan.size()];
    const std::string_view piece = text.substr(0, p.way == Way::kPut ? 1 : p.size);
    if (p.way == Way::kWrite) {
      out.write(piece);
    } else if (p.way == Way::kPut) {
      out.put(piece[0]);
    } else {
      char* room = out.room(Output::kMaxRoom);
      std::memset(room, '#', Output::kMaxRoom);
      std::memcpy(room, piece.data(), piece.size());
      out.commit(piece.size());
    }
    text.remove_prefix(piece.size());
  }
}

TEST(Output, LeavesInWholeBlocksOnlyTheLastWriteShort) {
  const std::size_t max_room = Output::kMaxRoom;
  struct Case {
    const char* name;
    std::vector<Piece> plan;
    std::size_t size;
  };
  const std::vector<Case> cases = {
      {"short pieces", {{Way::kWrite, 1}, {Way::kWrite, 37}, {Way::kWrite, 250}}, 5 * kBlock + 99},
      {"bytes", {{Way::kPut, 1}}, 2 * kBlock + 3},
      {"the largest room", {{Way::kRoom, max_room}}, 5 * kBlock + 1},
      {"room and pieces",
       {{Way::kRoom, 4100}, {Way::kWrite, 2}, {Way::kPut, 1}, {Way::kRoom, max_room - 1}},
       6 * kBlock + 12345},
      {"pieces of a block", {{Way::kWrite, kBlock}}, 3 * kBlock + 10},
      {"pieces of over two blocks",
       {{Way::kWrite, 2 * kBlock + 1}, {Way::kWrite, 5}},
       7 * kBlock + 7},
      {"a text of whole blocks", {{Way::kWrite, 100}, {Way::kRoom, 3000}}, 3 * kBlock},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = text_of(c.size);
    WriteLog out;
    write_in_pieces(out, text, c.plan);
    out.flush();
    EXPECT_EQ(out.all(), text);
    ASSERT_EQ(out.writes.size(), (c.size + kBlock - 1) / kBlock);
    for (std::size_t i = 0; i + 1 < out.writes.size(); ++i) EXPECT_EQ(out.writes[i].size(), kBlock);
    EXPECT_EQ(out.writes.back().size(), c.size - (out.writes.size() - 1) * kBlock);
  }
}

TEST(Output, FlushHandsOnWholeBlocksFirstAndTheNextBlockStartsAfterIt) {
  WriteLog out;
  const std::string text = text_of(kBlock + Output::kMaxRoom + 10);
  // Past the block in one piece written in place, then a flush.
  out.write(std::string_view(text).substr(0, kBlock - 1));
  std::memcpy(out.room(Output::kMaxRoom), text.data() + kBlock - 1, Output::kMaxRoom);
  out.commit(Output::kMaxRoom);
  out.flush();
  out.write(std::string_view(text).substr(kBlock - 1 + Output::kMaxRoom));
  out.flush();
  out.flush();  // nothing left: no empty write
  EXPECT_EQ(out.all(), text);
  const std::vector<std::size_t> sizes = {kBlock, Output::kMaxRoom - 1, 11};
  ASSERT_EQ(out.writes.size(), sizes.size());
  for (std::size_t i = 0; i < sizes.size(); ++i) EXPECT_EQ(out.writes[i].size(), sizes[i]);
}

TEST(Output, AFailedWriteKeepsItsBytesForTheNextFlush) {
  for (std::size_t fail_at : {1, 2, 3}) {
    SCOPED_TRACE("write " + std::to_string(fail_at) + " fails");
    WriteLog out(fail_at);
    const std::string text = text_of(3 * kBlock + 500);
    try {
      write_in_pieces(out, text, {{Way::kWrite, 1000}, {Way::kRoom, 3000}});
      out.flush();
      ADD_FAILURE() << "no write failed";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "write failed");
    }
    // The block of the failed write goes out again, with what the buffer
    // held after it: a prefix of the text, nothing lost or doubled.
    out.flush();
    const std::string written = out.all();
    EXPECT_EQ(written, text.substr(0, written.size()));
    EXPECT_GE(written.size(), fail_at * kBlock);
  }
}

}  // namespace
}  // namespace tab
