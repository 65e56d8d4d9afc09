/*
 * Checks the helpers that cut one received line into pieces without copying it: splitting at
 * spaces, picking the n-th piece, testing a prefix and taking a range of characters. The data
 * tables hold lines as byte arrays; view() lends them to the helper and array() copies the result
 * back for comparison. Much of the data lies at the edges: empty lines, positions past the end and
 * lines cut short. The last test combines ranges into the tests that recognise a scan header.
 */
#include "readings/line_view.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QTest>

#include <cstddef>
#include <limits>

namespace {

// The view borrows the array's bytes, so the array must outlive it. The length goes along, so
// nothing depends on a terminating zero.
std::string_view view(const QByteArray& line)
{
    return {line.constData(), static_cast<std::size_t>(line.size())};
}

// Copies by length, since a piece from the middle of a line has no zero after it.
QByteArray array(std::string_view piece)
{
    return QByteArray(piece.data(), static_cast<qsizetype>(piece.size()));
}

// The largest index there is: a helper that computed b + 1 or n + 1 from it would wrap to 0 and
// give a wrong piece.
constexpr std::size_t far = std::numeric_limits<std::size_t>::max();

const QByteArray body_line{"T body 1 36.5 C\r\n"};

}  // namespace

class TestLineView : public QObject {
    Q_OBJECT

private slots:
    void tokens_data();
    void tokens();
    void token_data();
    void token();
    void starts_with_data();
    void starts_with();
    void chars_data();
    void chars();
    void scan_headers_data();
    void scan_headers();
};

void TestLineView::tokens_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArrayList>("expected");

    // A line with n spaces gives n + 1 pieces: four spaces here make five, and the empty line
    // below still makes one.
    QTest::newRow("body line keeps terminator on last")
        << body_line << QByteArrayList{"T", "body", "1", "36.5", "C\r\n"};
    QTest::newRow("double space gives empty token") << QByteArray("a  b\n") << QByteArrayList{"a", "", "b\n"};
    QTest::newRow("empty line") << QByteArray() << QByteArrayList{""};
    QTest::newRow("terminator only") << QByteArray("\r\n") << QByteArrayList{"\r\n"};
    QTest::newRow("single space") << QByteArray(" ") << QByteArrayList{"", ""};
    QTest::newRow("leading and trailing space") << QByteArray(" a ") << QByteArrayList{"", "a", ""};
    QTest::newRow("space before terminator") << QByteArray("a \n") << QByteArrayList{"a", "\n"};
    // The literal is split because a hex escape takes every hex digit that follows: "\xA0c" would
    // be read as one escape.
    QTest::newRow("only 0x20 separates") << QByteArray("a\tb\xA0" "c d") << QByteArrayList{"a\tb\xA0" "c", "d"};
}

void TestLineView::tokens()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArrayList, expected);

    QByteArrayList pieces;
    // The leading :: picks the free function; inside the class the plain name means the test slot.
    // The other tests need it for the same reason.
    for (const auto piece : ::tokens(view(line))) pieces << array(piece);
    QCOMPARE(pieces, expected);
}

void TestLineView::token_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<std::size_t>("n");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("first") << body_line << std::size_t{0} << QByteArray("T");
    QTest::newRow("temperature") << body_line << std::size_t{3} << QByteArray("36.5");
    QTest::newRow("last keeps terminator") << body_line << std::size_t{4} << QByteArray("C\r\n");
    // A missing piece compares equal to an empty one, such as piece 1 of "a  b", so the result
    // alone does not tell a caller which it was.
    QTest::newRow("one past the last") << body_line << std::size_t{5} << QByteArray();
    QTest::newRow("far past the last") << body_line << far << QByteArray();
    QTest::newRow("empty between spaces") << QByteArray("a  b") << std::size_t{1} << QByteArray();
    QTest::newRow("after empty token") << QByteArray("a  b") << std::size_t{2} << QByteArray("b");
    QTest::newRow("empty line, token 0") << QByteArray() << std::size_t{0} << QByteArray();
    QTest::newRow("empty line, token 1") << QByteArray() << std::size_t{1} << QByteArray();
    QTest::newRow("after trailing space") << QByteArray("WiFi ") << std::size_t{1} << QByteArray();
}

void TestLineView::token()
{
    QFETCH(QByteArray, line);
    QFETCH(std::size_t, n);
    QFETCH(QByteArray, expected);
    QCOMPARE(array(::token(view(line), n)), expected);
}

void TestLineView::starts_with_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("prefix");
    QTest::addColumn<bool>("expected");

    QTest::newRow("matches") << QByteArray("Success\r\n") << QByteArray("Success") << true;
    QTest::newRow("whole line") << QByteArray("200") << QByteArray("200") << true;
    QTest::newRow("line shorter than prefix") << QByteArray("Succ") << QByteArray("Success") << false;
    QTest::newRow("case matters") << QByteArray("mac 00\n") << QByteArray("MAC") << false;
    QTest::newRow("not at start") << QByteArray(" 200 OK\n") << QByteArray("200") << false;
    QTest::newRow("empty prefix") << QByteArray() << QByteArray() << true;
    QTest::newRow("frame header bytes") << QByteArray::fromHex("55AA0602") << QByteArray::fromHex("55AA") << true;
}

void TestLineView::starts_with()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, prefix);
    QFETCH(bool, expected);
    QCOMPARE(::starts_with(view(line), view(prefix)), expected);
}

void TestLineView::chars_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<std::size_t>("a");
    QTest::addColumn<std::size_t>("b");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray abc{"abc"};
    QTest::newRow("one character") << abc << std::size_t{0} << std::size_t{0} << QByteArray("a");
    // Both positions are included, so the length is b - a + 1: 1 to 2 gives two characters.
    QTest::newRow("both ends included") << abc << std::size_t{1} << std::size_t{2} << QByteArray("bc");
    QTest::newRow("b past the end") << abc << std::size_t{1} << std::size_t{9} << QByteArray("bc");
    QTest::newRow("b far past the end") << abc << std::size_t{0} << far << QByteArray("abc");
    QTest::newRow("a at the end") << abc << std::size_t{3} << std::size_t{5} << QByteArray();
    QTest::newRow("a far past the end") << abc << far << far << QByteArray();
    QTest::newRow("a after b") << abc << std::size_t{2} << std::size_t{1} << QByteArray();
    QTest::newRow("empty line") << QByteArray() << std::size_t{0} << std::size_t{0} << QByteArray();
    // Positions 3 to 19 are 17 characters, six pairs and five colons, which leaves the terminator
    // out.
    QTest::newRow("MAC from a long token") << QByteArray("MACAA:BB:CC:DD:EE:FF\r\n") << std::size_t{3}
                                           << std::size_t{19} << QByteArray("AA:BB:CC:DD:EE:FF");
    QTest::newRow("MAC from a short token") << QByteArray("MACAA:BB") << std::size_t{3} << std::size_t{19}
                                            << QByteArray("AA:BB");
}

void TestLineView::chars()
{
    QFETCH(QByteArray, line);
    QFETCH(std::size_t, a);
    QFETCH(std::size_t, b);
    QFETCH(QByteArray, expected);
    QCOMPARE(array(::chars(view(line), a, b)), expected);
}

// The three scan header tests, made on the same line the way the reader makes them.
void TestLineView::scan_headers_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("one_digit");
    QTest::addColumn<bool>("two_digit");
    QTest::addColumn<bool>("failure");

    // "networks found" has 14 characters. After one digit and a space it fills positions 2 to 15,
    // after two digits 3 to 16; after three digits it starts at 4 and neither range matches.
    QTest::newRow("one-digit count") << QByteArray("3 networks found\r\n") << true << false << false;
    QTest::newRow("two-digit count") << QByteArray("12 networks found\r\n") << false << true << false;
    QTest::newRow("three-digit count") << QByteArray("123 networks found\r\n") << false << false << false;
    QTest::newRow("failure also two-digit") << QByteArray("-2 networks found\r\n") << false << true << true;
    QTest::newRow("failure without terminator") << QByteArray("-2 networks found") << false << true << true;
    // The range is clipped to "networks fou", which is shorter than the text and so not equal to
    // it.
    QTest::newRow("cut short") << QByteArray("3 networks fou") << false << false << false;
    QTest::newRow("other text") << QByteArray("T body 1 36.5 C\r\n") << false << false << false;
}

void TestLineView::scan_headers()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, one_digit);
    QFETCH(bool, two_digit);
    QFETCH(bool, failure);

    QCOMPARE(::chars(view(line), 2, 15) == "networks found", one_digit);
    QCOMPARE(::chars(view(line), 3, 16) == "networks found", two_digit);
    // The minus sign takes the place of a digit, so the failure line passes the two-digit test as
    // well. Code that uses these tests must ask for the failure before it takes the line as a
    // count.
    QCOMPARE(::chars(view(line), 0, 16) == "-2 networks found", failure);
}

QTEST_APPLESS_MAIN(TestLineView)
#include "test_line_view.moc"
