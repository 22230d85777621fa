// Raw and buffered streams: the buffering rules, opening files, and what a
// stream does when the descriptor refuses, shortens or interrupts a write.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#endif
#include <unistd.h>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "fake_platform.h"
#include "open.h"
#include "runtime.h"
#include "stream.h"
#include "temp_dir.h"
#include "unit.h"

namespace {

// Runs the stream calls against real files in a temporary directory while a fake platform counts
// calls, records write sizes and fails chosen calls on request. Data goes from swrite into the
// stream's buffer or straight to the descriptor, sflush and sclose hand over what is buffered, and
// contents reads the file back to show what arrived. Order matters in the fault tests: a fault is
// queued just before the call meant to meet it. An sclose that returns -1 leaves the stream
// usable, so the test must close it again or discard it.
class StreamTest : public ::testing::Test {
 protected:
  fake_platform fake;
  // Declared after fake, which it refers to, so it is built later and destroyed first.
  fake_platform_scope scope{fake};
  temp_dir dir{"quelmarin-stream"};

  std::string path(const std::string& name) { return dir.file(name); }
  std::string contents(const std::string& name) { return dir.contents(name); }

  // A buffered stream over a new, empty file.
  stream* open_file(const std::string& name) {
    // Opened through the native table, so this call is not counted in fake.calls and uses up no
    // queued open failure.
    int fd = native_platform()._open(path(name).c_str(), P_O_RDWR | P_O_CREAT | P_O_BINARY,
                                     P_S_IREAD | P_S_IWRITE);
    // The fake keeps 0, 1 and 2 in memory, so a file on one of those would never reach the disk.
    EXPECT_GE(fd, 3);
    return fd_to_stream(fd, 3);
  }
};

// Cycles through 26 consecutive characters from first, so lost, repeated or swapped stretches show
// up in a comparison. With first 'Z' the highest value is 90 + 25 = 115, still within a signed
// char.
std::string bytes(size_t n, char first = 'a') {
  std::string s(n, ' ');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(first + i % 26);
  return s;
}

TEST_F(StreamTest, HalfABufferIsBufferedAndMoreGoesStraightThrough) {
  stream* s = open_file("f");
  std::string a = bytes(4096);
  EXPECT_EQ(swrite(s, a.data(), 4096), 4096);
  EXPECT_TRUE(fake.file_write_sizes.empty());  // 4096 stays in the buffer
  EXPECT_EQ(sclose(s), 0);
  EXPECT_EQ(fake.file_write_sizes, std::vector<size_t>{4096});

  stream* t = open_file("g");
  std::string b = bytes(4097);
  EXPECT_EQ(swrite(t, b.data(), 4097), 4097);
  // The list runs across files within a test: 4096 is the close of f, 4097 the direct write to g.
  EXPECT_EQ(fake.file_write_sizes, (std::vector<size_t>{4096, 4097}));  // straight through
  EXPECT_EQ(sclose(t), 0);
  EXPECT_EQ(contents("g"), b);
}

TEST_F(StreamTest, BufferIsWrittenWhenTheNextWriteDoesNotFit) {
  stream* s = open_file("f");
  std::string all;
  for (int i = 0; i < 101; ++i) {
    std::string rec = bytes(82, static_cast<char>('A' + i % 26));
    all += rec;
    swrite(s, rec.data(), 82);
  }
  // 99 records of 82 fill 8118 bytes; the 100th does not fit.
  EXPECT_EQ(fake.file_write_sizes, std::vector<size_t>{8118});
  // The file itself holds 8118 bytes here; the last two records, 164 bytes, are still in the
  // buffer, and 8118 + 164 = 8282 = 101 * 82.
  EXPECT_EQ(file_length(s), 101 * 82);  // counts what is still buffered
  EXPECT_EQ(stell(s), 101 * 82);
  EXPECT_EQ(sclose(s), 0);
  EXPECT_EQ(contents("f"), all);
}

TEST_F(StreamTest, NegativeSeekFailsAndLeavesThePosition) {
  stream* s = open_file("f");
  swrite(s, "hello", 5);
  errno = 0;
  // From position 5, six back would be -1. The seek must be refused before the position changes,
  // or the stell below would not give 5.
  EXPECT_EQ(sseek(s, -6, SEEK_CUR), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(stell(s), 5);
  EXPECT_EQ(sseek(s, 2, SEEK_SET), 2);
  swrite(s, "LL", 2);  // overwrites inside the buffer, no hole
  EXPECT_EQ(sclose(s), 0);
  EXPECT_EQ(contents("f"), "heLLo");
}

TEST_F(StreamTest, TruncateCutsAfterWritingOut) {
  // The temporary ofstream is destroyed at the end of this statement, so the 1000 bytes are on
  // disk before the file is opened again.
  std::ofstream(path("f")) << bytes(1000);
  int fd = native_platform()._open(path("f").c_str(), P_O_RDWR | P_O_BINARY, 0);
  stream* s = fd_to_stream(fd, 3);
  EXPECT_EQ(file_length(s), 1000);
  swrite(s, "record\r\n", 8);
  // The record overwrote the first 8 of 1000 bytes, so stell gives 8 and the cut removes the 992
  // old bytes behind it.
  EXPECT_EQ(struncate(s, stell(s)), 0);
  EXPECT_EQ(file_length(s), 8);
  EXPECT_EQ(sclose(s), 0);
  EXPECT_EQ(contents("f"), "record\r\n");
}

TEST_F(StreamTest, RawStreamOnATerminalNeverClosesTheStandardDescriptor) {
  fake.tty[1] = true;
  stream* s = fd_to_stream(1, 2);
  EXPECT_FALSE(is_seekable(s));
  EXPECT_TRUE(is_special(s));
  EXPECT_EQ(swrite(s, "abc\r\n", 5), 5);
  EXPECT_EQ(fake.out[1], "abc\r\n");  // at once: no buffer on a terminal
  EXPECT_EQ(sclose(s), 0);
  EXPECT_FALSE(fake.std_closed[1]);
  EXPECT_EQ(fake.calls[CALL_CLOSE], 0);
}

TEST_F(StreamTest, RedirectedStandardOutputIsBuffered) {
  stream* s = fd_to_stream(1, 2);
  swrite(s, "abc\r\n", 5);
  EXPECT_EQ(fake.out[1], "");
  EXPECT_EQ(sclose(s), 0);
  EXPECT_EQ(fake.out[1], "abc\r\n");
  EXPECT_FALSE(fake.std_closed[1]);
}

// --- faults ---

TEST_F(StreamTest, InterruptedWritesAreRepeated) {
  fake.tty[1] = true;
  stream* s = fd_to_stream(1, 2);
  // The terminal makes the stream unbuffered, so swrite itself meets the faults: three interrupted
  // calls and one that succeeds make the 4 counted below.
  fake.fail_next({.kind = CALL_WRITE, .count = 3, .err = EINTR});
  long before = fake.calls[CALL_WRITE];
  EXPECT_EQ(swrite(s, "hello", 5), 5);
  EXPECT_EQ(fake.calls[CALL_WRITE] - before, 4);
  EXPECT_EQ(fake.out[1], "hello");
  sclose(s);
}

TEST_F(StreamTest, InterruptedCallsOfEveryKindAreMadeAgain) {
  fake.input = "0.3,1.5\n";
  stream* in = fd_to_stream(0, 1);
  // One interruption is queued for each kind up front, and it waits until the first call of that
  // kind. The input stream is made before this, so making it cannot use any of them up.
  for (call_kind k : {CALL_READ, CALL_LSEEK, CALL_CHSIZE, CALL_OPEN})
    fake.fail_next({.kind = k, .err = EINTR});
  char buf[16];
  EXPECT_EQ(sread(in, buf, 16), 8);  // not an end of input
  sclose(in);

  unit_flags flags{};
  flags.action = ACTION_UNSPECIFIED;
  flags.status = STATUS_UNKNOWN;
  st_parameter_open op{};
  std::string name = path("f");
  op.file = name.data();
  op.file_len = static_cast<int32_t>(name.size());
  stream* s = open_external(&op, &flags);
  ASSERT_NE(s, nullptr);
  // A refused read-write open falls back to reading. An interruption must repeat the same attempt
  // instead, or the file would end up read-only and the writes below would fail.
  EXPECT_EQ(flags.action, ACTION_READWRITE);  // not taken for a refusal
  swrite(s, "record\r\n", 8);
  EXPECT_EQ(struncate(s, 8), 0);
  sseek(s, 2, SEEK_SET);
  swrite(s, "C", 1);
  EXPECT_EQ(sflush(s), 0);  // its seek was interrupted once
  EXPECT_EQ(sclose(s), 0);
  EXPECT_EQ(contents("f"), "reCord\r\n");
}

TEST_F(StreamTest, FailedCloseOfTheDescriptorIsTold) {
  stream* s = open_file("f");
  swrite(s, "data", 4);
  fake.fail_next({.kind = CALL_CLOSE, .err = EIO});
  EXPECT_EQ(sclose(s), -1);  // written out, the stream released, the close failed
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(contents("f"), "data");
}

TEST_F(StreamTest, GivingUpCutsAHalfWrittenHandOver) {
  stream* s = open_file("f");
  std::string a = bytes(100, 'a'), b = bytes(200, 'A');
  swrite(s, a.data(), 100);
  EXPECT_EQ(sflush(s), 0);
  swrite(s, b.data(), 200);
  fake.short_write = 50;
  fake.fail_next({.kind = CALL_WRITE,
                  .at = 2,
                  .count = 1000,
                  .err = ENOSPC});  // 50 bytes, then the disk is full
  EXPECT_EQ(sflush(s), -1);
  EXPECT_EQ(contents("f"), a + b.substr(0, 50));
  EXPECT_EQ(sclose(s), -1);     // the rest dropped, the stream released
  EXPECT_EQ(contents("f"), a);  // only what was written whole
}

TEST_F(StreamTest, ShortWritesAreContinued) {
  stream* s = open_file("f");
  std::string a = bytes(3000);
  swrite(s, a.data(), 3000);
  fake.short_write = 7;
  EXPECT_EQ(sflush(s), 0);
  // 428 writes of 7 bytes make 2996, and one more carries the last 4.
  EXPECT_EQ(fake.file_write_sizes.size(), 429u);  // 3000 / 7, rounded up
  EXPECT_EQ(sclose(s), 0);
  EXPECT_EQ(contents("f"), a);
}

TEST_F(StreamTest, WriteWithoutProgressFailsInsteadOfLooping) {
  fake.tty[1] = true;
  stream* s = fd_to_stream(1, 2);
  // Far more faults than a bounded retry can use up, so code that kept trying until bytes moved
  // would fail the limit of 10 calls below instead of being rescued by a later success.
  fake.fail_next({.kind = CALL_WRITE, .count = 1000000, .no_progress = true});
  EXPECT_EQ(swrite(s, "hello", 5), -1);
  EXPECT_LT(fake.calls[CALL_WRITE], 10);
  sclose(s);
}

TEST_F(StreamTest, FailedFlushKeepsTheUnwrittenBytesInOrder) {
  stream* s = open_file("f");
  std::string a = bytes(4000, 'a'), b = bytes(4000, 'A'), c = bytes(500, '0');
  swrite(s, a.data(), 4000);
  swrite(s, b.data(), 4000);
  // The first write of the flush takes 1000 bytes, the next fails: disk full.
  fake.short_write = 1000;
  fake.fail_next({.kind = CALL_WRITE, .at = 2, .err = ENOSPC});
  errno = 0;
  // The buffer holds 8000 bytes and 500 more would pass 8192, so it must be flushed first. On
  // failure none of c is taken, which lets the caller repeat the same write without doubling data.
  EXPECT_EQ(swrite(s, c.data(), 500), -1);  // needed the flush, which failed
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(contents("f"), a.substr(0, 1000));
  fake.short_write = 0;
  // Space again: what was left goes out first, then the retried write.
  EXPECT_EQ(swrite(s, c.data(), 500), 500);
  EXPECT_EQ(sclose(s), 0);
  EXPECT_EQ(contents("f"), a + b + c);
}

// One result: the bytes that could not be written are dropped and the
// descriptor is closed all the same, errno telling why the flush failed.
TEST_F(StreamTest, CloseOfABufferThatCannotBeWrittenDropsItAndReleases) {
  stream* s = open_file("f");
  swrite(s, "data", 4);
  fake.fail_next({.kind = CALL_WRITE, .err = EIO});
  EXPECT_EQ(sclose(s), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(fake.calls[CALL_CLOSE], 1);
  EXPECT_EQ(contents("f"), "");
}

TEST_F(StreamTest, FailedSeekBeforeAFlushFailsIt) {
  stream* s = open_file("f");
  swrite(s, "abcdef", 6);
  sflush(s);
  sseek(s, 2, SEEK_SET);
  swrite(s, "X", 1);
  // After the first flush the descriptor stands at 6 while the buffered X belongs at 2, so the
  // flush has to seek. Writing despite the failed seek would give abcdefX.
  fake.fail_next({.kind = CALL_LSEEK});
  EXPECT_EQ(sflush(s), -1);
  EXPECT_EQ(sflush(s), 0);
  EXPECT_EQ(sclose(s), 0);
  EXPECT_EQ(contents("f"), "abXdef");
}

TEST_F(StreamTest, ReadErrorIsReportedAndLeavesNoData) {
  fake.input = "0.3,1.5\n";
  stream* s = fd_to_stream(0, 1);
  fake.fail_next({.kind = CALL_READ});
  char buf[16];
  EXPECT_EQ(sread(s, buf, 16), -1);
  // The failed read consumed nothing, so the retry gets the line from its first byte. Callers can
  // tell -1, an error, from 0, the end of input.
  EXPECT_EQ(sread(s, buf, 16), 8);
  EXPECT_EQ(std::string(buf, 8), "0.3,1.5\n");
  EXPECT_EQ(sread(s, buf, 16), 0);
  sclose(s);
}

// --- opening ---

class OpenTest : public StreamTest {
 protected:
  unit_flags flags{};
  st_parameter_open op{};
  // A member because op.file points into it: the text must outlive the call that sets it.
  std::string name;

  OpenTest() {
    flags.action = ACTION_UNSPECIFIED;
    flags.status = STATUS_UNKNOWN;
  }
  stream* open(const std::string& n) {
    name = n;
    op.file = name.data();
    op.file_len = static_cast<int32_t>(name.size());
    return open_external(&op, &flags);
  }
};

TEST_F(OpenTest, ReadOnlyFileFallsBackToReading) {
  std::ofstream(path("ro")) << "x";
  fake.fail_next(
      {.kind = CALL_OPEN, .err = EACCES});  // read-write refused, as for a read-only file
  stream* s = open(path("ro"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(flags.action, ACTION_READ);
  // The fault covers one open, so the second attempt, for reading, succeeds.
  EXPECT_EQ(fake.calls[CALL_OPEN], 2);
  sclose(s);
}

TEST_F(OpenTest, DirectoryWithoutPermissionRefusesAllThreeAttempts) {
  fake.fail_next({.kind = CALL_OPEN, .count = 3, .err = EACCES});
  errno = 0;
  EXPECT_EQ(open(path("new")), nullptr);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(fake.calls[CALL_OPEN], 3);
}

TEST_F(OpenTest, OtherFailuresEndTheAttempts) {
  // Three failures are ready but one is used: a directory would fail the same way in any mode, so
  // only a refusal such as EACCES leads to another attempt.
  fake.fail_next({.kind = CALL_OPEN, .count = 3, .err = EISDIR});
  EXPECT_EQ(open(path("d")), nullptr);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(fake.calls[CALL_OPEN], 1);
}

TEST_F(OpenTest, GivenActionIsTheOnlyAttempt) {
  flags.action = ACTION_READWRITE;
  fake.fail_next({.kind = CALL_OPEN, .count = 3, .err = EACCES});
  EXPECT_EQ(open(path("f")), nullptr);
  EXPECT_EQ(fake.calls[CALL_OPEN], 1);
}

TEST_F(OpenTest, NameLengthLimitIs258AfterTrailingBlanks) {
  // A path of exactly 258 characters, in components the system accepts.
  std::string sub = path(std::string(100, 'd'));
  std::filesystem::create_directory(sub);
  // The 1 is for the slash. With a sub of 130 characters, 127 f's follow: 130 + 1 + 127 = 258. The
  // split keeps each component below the usual limit of 255.
  std::string at_limit = sub + "/" + std::string(258 - sub.size() - 1, 'f');
  ASSERT_EQ(at_limit.size(), 258u);
  stream* s = open(at_limit + "    ");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(fake.calls[CALL_OPEN], 1);
  sclose(s);
  EXPECT_EQ(access(at_limit.c_str(), F_OK), 0);  // created without the blanks

  errno = 0;
  EXPECT_EQ(open(at_limit + "g"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(fake.calls[CALL_OPEN], 1);  // 259 characters: not tried
}

TEST_F(OpenTest, FileNeverTakesAStandardDescriptor) {
  // The process started with standard input closed: the file would get 0.
  // Real descriptors here: the fake keeps 0, 1 and 2 in memory.
  platform() = native_platform();
  // Must come before the close, which would otherwise lose the real standard input; the dup2 at
  // the end puts it back for later tests.
  int saved = dup(0);
  close(0);
  stream* s = open(path("f"));
  ASSERT_NE(s, nullptr);
  int fd = reinterpret_cast<unix_stream*>(s)->fd;
  EXPECT_GT(fd, 2);
  // The standard slot is free again.
#ifdef _WIN32
  EXPECT_EQ(_get_osfhandle(0), -1);
#else
  EXPECT_EQ(fcntl(0, F_GETFD), -1);
#endif
  sclose(s);
  dup2(saved, 0);
  close(saved);
}

TEST(Filename, TrimsOnlyBlanks) {
  // One more than the longest name, for the terminating null. The input is given by length, so 15
  // covers 13 characters and two blanks.
  char out[PATH_MAX_NAME + 1];
  EXPECT_EQ(unpack_filename(out, "quelmarin.dat  ", 15), 0);
  EXPECT_STREQ(out, "quelmarin.dat");
  EXPECT_EQ(unpack_filename(out, "a\t", 2), 0);
  EXPECT_STREQ(out, "a\t");
  EXPECT_EQ(fstrlen("   ", 3), 0);
}

}  // namespace
