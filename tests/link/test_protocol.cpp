/*
 * Checks the conversions of the link protocol by comparing bytes and text with values written out
 * by hand, without opening a port. Apart from fixed_requests and hex_round_trip_every_byte, the
 * tests come in pairs: a function ending in _data fills a table, and QTest calls its partner once
 * per row, which fetches the columns by name. Together the rows pin the frame layout: 55 AA, a
 * length counting the whole frame, a command, the payload, and a last byte holding the sum of the
 * bytes before it modulo 256.
 */
#include "link/protocol.h"

#include <QByteArray>
#include <QString>
#include <QTest>

#include <cctype>
#include <string>

// QTest keeps table cells through Qt's meta-type system, so a DecodedFrame must be declared to it
// before addColumn and QFETCH can carry one. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(DecodedFrame)

namespace {

// The copy goes by length, so zero bytes inside a frame survive the conversion.
std::string bytes(const QByteArray& array)
{
    return array.toStdString();
}

// The size is passed on because a string_view need not end in a zero byte and frames contain zero
// bytes of their own; without it the copy would stop at the first one.
QByteArray array(std::string_view piece)
{
    return QByteArray(piece.data(), static_cast<qsizetype>(piece.size()));
}

// QByteArray::fromHex skips characters that are not hex digits, so a typing slip in a table
// changes the bytes instead of raising an error.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

const QByteArray line_feed{"\n"};
const QByteArray crlf{"\r\n"};

}  // namespace

// Readable failure messages for QCOMPARE on decoded frames.
char* toString(const DecodedFrame& frame)
{
    // std::visit needs a call operator for each alternative of the variant, so a new kind of frame
    // has to be described here before the tests compile again. Bytes are shown in decimal: a
    // result of 0x05 reads WriteAck{5}.
    struct Describe {
        QString operator()(const NoFrame&) const { return "NoFrame"; }
        QString operator()(const OtherFrame&) const { return "OtherFrame"; }
        QString operator()(const WriteAck& ack) const { return QString("WriteAck{%1}").arg(int{ack.result}); }
        QString operator()(const NineByteFrame& nine) const
        {
            QString text = QString("NineByteFrame{command %1").arg(int{nine.command});
            if (nine.config)
                text += QString(", unit %1, mode %2, alarm %3")
                            .arg(int{nine.config->unit})
                            .arg(int{nine.config->mode})
                            .arg(int{nine.config->alarm_tenths});
            return text + "}";
        }
    };
    // QTest releases this text with delete[], which matches the new[] inside qstrdup. A pointer
    // into the temporary QByteArray would dangle as soon as the statement ends.
    return qstrdup(std::visit(Describe{}, frame).toUtf8().constData());
}

// QTest finds the tests through the private slots and runs them in this order. A slot named like
// another one plus _data is not a test itself but supplies the rows, so both names must change
// together.
class TestProtocol : public QObject {
    Q_OBJECT

private slots:
    void fixed_requests();
    void checksum_data();
    void checksum();
    void write_config_data();
    void write_config();
    void decode_data();
    void decode();
    void alarm_text_data();
    void alarm_text();
    void credentials_data();
    void credentials();
    void url_data();
    void url();
    void to_hex_data();
    void to_hex();
    void from_hex_data();
    void from_hex();
    void hex_round_trip_every_byte();
};

void TestProtocol::fixed_requests()
{
    QCOMPARE(array(READ_REQUEST), hex("55AA050105"));
    // The checksum of the first four bytes has to equal the fifth: 55 + AA + 05 + 01 is 0x105, of
    // which 05 remains.
    QCOMPARE(frame_checksum(READ_REQUEST.substr(0, 4)), std::uint8_t{0x05});
    QCOMPARE(QString::fromStdString(to_hex_text(READ_REQUEST)), QString("55AA050105"));
    QCOMPARE(QString::fromStdString(to_hex_text(SCAN_REQUEST)), QString("5753"));
    QCOMPARE(QString::fromStdString(to_hex_text(RM_REQUEST)), QString("524D"));
}

void TestProtocol::checksum_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("expected");

    QTest::newRow("nothing") << QByteArray() << 0x00;
    QTest::newRow("read request head") << hex("55AA0501") << 0x05;
    QTest::newRow("write ack head") << hex("55AA060200") << 0x07;
    // FF + FF is 0x1FE, which leaves FE.
    QTest::newRow("high bytes count unsigned") << hex("FFFF") << 0xFE;
    // 80 + 80 + FF + 01 is exactly 0x200, so the low byte is zero although the input is not empty.
    QTest::newRow("sum a multiple of 256") << hex("8080FF01") << 0x00;
}

void TestProtocol::checksum()
{
    QFETCH(QByteArray, input);
    QFETCH(int, expected);
    QCOMPARE(int{frame_checksum(bytes(input))}, expected);
}

void TestProtocol::write_config_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("alarm_tenths");
    // An empty array can mark refusal because a request that is built has ten bytes with its
    // checksum, or at least is never empty.
    QTest::addColumn<QByteArray>("expected");  // empty: no request

    // The alarm goes out low byte first: 375 is 0x0177 and is sent as 77 01. The sum FF + 09 + 02
    // + 00 + 01 + 77 + 01 is 0x183, so the frame ends in 83.
    QTest::newRow("celsius body 37.5") << "00" << "01" << 375 << hex("55AA09020001770183");
    QTest::newRow("fahrenheit counter 38.0") << "01" << "02" << 380 << hex("55AA090201027C018A");
    QTest::newRow("zero alarm") << "00" << "00" << 0 << hex("55AA0902000000000A");
    QTest::newRow("alarm below 256 keeps high byte") << "00" << "00" << 255 << hex("55AA09020000FF0009");
    QTest::newRow("alarm 4096 sets high byte") << "00" << "00" << 4096 << hex("55AA0902000000101A");
    QTest::newRow("largest alarm") << "00" << "00" << 65535 << hex("55AA09020000FFFF08");
    QTest::newRow("codes in either case") << "ff" << "Ab" << 0 << hex("55AA0902FFAB0000B4");

    // From here on the codes are refused: each must be exactly two hex digits, with no space or
    // sign, and one bad code is enough to give no request at all.
    QTest::newRow("unit empty at start-up") << "" << "01" << 375 << QByteArray();
    QTest::newRow("mode empty at start-up") << "00" << "" << 375 << QByteArray();
    QTest::newRow("one digit") << "0" << "01" << 375 << QByteArray();
    QTest::newRow("three digits") << "000" << "01" << 375 << QByteArray();
    QTest::newRow("two bytes") << "0000" << "01" << 375 << QByteArray();
    QTest::newRow("not hex") << "0g" << "01" << 375 << QByteArray();
    QTest::newRow("leading space") << "00" << " 1" << 375 << QByteArray();
    QTest::newRow("sign") << "00" << "-1" << 375 << QByteArray();
}

void TestProtocol::write_config()
{
    QFETCH(QString, unit);
    QFETCH(QString, mode);
    QFETCH(int, alarm_tenths);
    QFETCH(QByteArray, expected);

    const auto request = encode_write_config(unit.toStdString(), mode.toStdString(),
                                             static_cast<std::uint16_t>(alarm_tenths));
    // This comparison comes first and leaves the function on a mismatch, so a request built for a
    // refused row fails here. The condition on the next line keeps an empty optional from being
    // dereferenced.
    QCOMPARE(request.has_value(), !expected.isEmpty());
    if (request) QCOMPARE(array(*request), expected);
}

void TestProtocol::decode_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<DecodedFrame>("expected");

    const DecodedFrame none = NoFrame{};
    const DecodedFrame other = OtherFrame{};

    QTest::newRow("ack success") << hex("55AA06020007") + line_feed << DecodedFrame{WriteAck{0x00}};
    QTest::newRow("ack failure") << hex("55AA06020108") + line_feed << DecodedFrame{WriteAck{0x01}};
    // Result bytes other than 0 and 1 are passed on as they are; the decoder does not judge them.
    QTest::newRow("ack other result") << hex("55AA0602050C") + line_feed << DecodedFrame{WriteAck{0x05}};
    // The length byte alone decides where the frame ends, so a missing line feed does no harm and
    // bytes after the frame are ignored.
    QTest::newRow("ack without terminator") << hex("55AA06020007") << DecodedFrame{WriteAck{0x00}};
    QTest::newRow("bytes after frame ignored")
        << hex("55AA06020007FFFF55AA") + crlf << DecodedFrame{WriteAck{0x00}};

    // 7C 01 is read low byte first as 0x017C, which is 380 tenths. The reply comes back in the
    // order unit, mode, alarm, as in the write request.
    QTest::newRow("read reply") << hex("55AA090101027C0189") + crlf
                                << DecodedFrame{NineByteFrame{0x01, ConfigValues{0x01, 0x02, 380}}};
    QTest::newRow("read reply, all bytes high")
        << hex("55AA0901FFFFFFFF05") << DecodedFrame{NineByteFrame{0x01, ConfigValues{0xFF, 0xFF, 65535}}};
    QTest::newRow("read reply with trailing bytes")
        << hex("55AA09010001770182") + "junk" + crlf
        << DecodedFrame{NineByteFrame{0x01, ConfigValues{0x00, 0x01, 375}}};
    // Only command 01 fills in the configuration. Nine bytes with another command still decode,
    // but config stays empty even though the payload has the same shape.
    QTest::newRow("nine bytes, command 02") << hex("55AA09020001770183") + crlf
                                            << DecodedFrame{NineByteFrame{0x02, std::nullopt}};
    QTest::newRow("nine bytes, command 03") << hex("55AA09030001770184") + crlf
                                            << DecodedFrame{NineByteFrame{0x03, std::nullopt}};

    QTest::newRow("ack checksum one high") << hex("55AA06020008") + line_feed << none;
    QTest::newRow("ack checksum one low") << hex("55AA06020006") + line_feed << none;
    QTest::newRow("read reply checksum off") << hex("55AA090101027C0188") + crlf << none;
    // A payload byte of 0A ends the line early: the length says nine, yet only six bytes are
    // there, so the result is NoFrame.
    QTest::newRow("cut short by its line feed") << hex("55AA0901000A") << none;
    QTest::newRow("one byte short") << hex("55AA060200") << none;

    // Four is the smallest length with room for the two header bytes, the length and the checksum.
    // Smaller values are no frame, whatever follows them.
    QTest::newRow("length 0") << hex("55AA00") + line_feed << none;
    QTest::newRow("length 1") << hex("55AA01") + line_feed << none;
    QTest::newRow("length 2") << hex("55AA02") + line_feed << none;
    QTest::newRow("length 3") << hex("55AA03") + line_feed << none;
    // These four have a correct checksum but a length and command that match no known reply, which
    // gives OtherFrame rather than NoFrame. The last two show that an acknowledgement needs both
    // length 6 and command 02.
    QTest::newRow("length 4, no command payload") << hex("55AA0403") + line_feed << other;
    QTest::newRow("length 5, read request echoed") << hex("55AA050105") + line_feed << other;
    QTest::newRow("length 6, command 01") << hex("55AA06010006") + line_feed << other;
    QTest::newRow("length 7, command 02") << hex("55AA0702000008") + line_feed << other;

    QTest::newRow("empty line") << QByteArray() << none;
    QTest::newRow("one byte") << hex("55") << none;
    QTest::newRow("header only") << hex("55AA") << none;
    QTest::newRow("header swapped") << hex("AA5506020007") << none;
    QTest::newRow("text line") << QByteArray("T body 1 36.5 C\r\n") << none;
}

void TestProtocol::decode()
{
    QFETCH(QByteArray, line);
    QFETCH(DecodedFrame, expected);
    QCOMPARE(decode_frame(bytes(line)), expected);
}

void TestProtocol::alarm_text_data()
{
    QTest::addColumn<int>("alarm_tenths");
    QTest::addColumn<QString>("expected");

    QTest::newRow("whole degrees") << 380 << "38.0";
    QTest::newRow("half degree") << 375 << "37.5";
    // The whole part is written even when it is zero, and there is one decimal even when that is
    // zero.
    QTest::newRow("under one degree") << 5 << "0.5";
    QTest::newRow("zero") << 0 << "0.0";
    QTest::newRow("ten tenths") << 10 << "1.0";
    QTest::newRow("largest") << 65535 << "6553.5";
}

void TestProtocol::alarm_text()
{
    QFETCH(int, alarm_tenths);
    QFETCH(QString, expected);
    // The leading :: is needed because inside the class the plain name means this test slot, not
    // the function under test.
    QCOMPARE(QString::fromStdString(::alarm_text(static_cast<std::uint16_t>(alarm_tenths))), expected);
}

void TestProtocol::credentials_data()
{
    QTest::addColumn<QString>("network_name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("plain") << "home" << "secret" << QByteArray("S:home,P:secret|");
    QTest::newRow("both empty") << "" << "" << QByteArray("S:,P:|");
    // Commas and bars inside a value are neither escaped nor refused, so they appear next to the
    // ones the encoder adds.
    QTest::newRow("separators sent unchanged") << "a,b|" << "P:c|d" << QByteArray("S:a,b|,P:P:c|d|");
    QTest::newRow("spaces not trimmed") << " net " << "  " << QByteArray("S: net ,P:  |");
    // The letter takes two bytes in UTF-8, C3 B1, between the S: prefix and the comma.
    QTest::newRow("non-ASCII as UTF-8") << QString::fromUtf8("ñ") << "x" << hex("533AC3B12C503A787C");
}

void TestProtocol::credentials()
{
    QFETCH(QString, network_name);
    QFETCH(QString, password);
    QFETCH(QByteArray, expected);
    QCOMPARE(array(encode_credentials(network_name.toStdString(), password.toStdString())), expected);
}

void TestProtocol::url_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("plain") << "http://10.0.0.2/post" << QByteArray("URL:http://10.0.0.2/post|");
    // An empty address still yields a complete message with its prefix and closing bar.
    QTest::newRow("empty") << "" << QByteArray("URL:|");
    QTest::newRow("separators sent unchanged") << "a,b|c" << QByteArray("URL:a,b|c|");
    QTest::newRow("non-ASCII as UTF-8") << QString::fromUtf8("ñ") << hex("55524C3AC3B17C");
}

void TestProtocol::url()
{
    QFETCH(QString, url);
    QFETCH(QByteArray, expected);
    QCOMPARE(array(encode_url(url.toStdString())), expected);
}

void TestProtocol::to_hex_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("expected");

    QTest::newRow("nothing") << QByteArray() << "";
    QTest::newRow("letters") << QByteArray("WS") << "5753";
    QTest::newRow("upper-case digits") << hex("55aa0a") << "55AA0A";
    // Bytes from 80 upwards must give two digits like the others, which a sign-extended char would
    // break.
    QTest::newRow("zero and high bytes") << hex("00FF7F80") << "00FF7F80";
    QTest::newRow("UTF-8 bytes") << QString::fromUtf8("ñ").toUtf8() << "C3B1";
}

void TestProtocol::to_hex()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(to_hex_text(bytes(input))), expected);
}

void TestProtocol::from_hex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("upper case") << "55AA050105" << true << hex("55AA050105");
    QTest::newRow("lower case") << "55aa050105" << true << hex("55AA050105");
    QTest::newRow("mixed case") << "aB" << true << hex("AB");
    QTest::newRow("zero byte") << "00FF" << true << hex("00FF");
    // Empty text is valid and decodes to no bytes, so callers must tell it apart from a refusal by
    // has_value, not by the size of the result.
    QTest::newRow("empty") << "" << true << QByteArray();
    QTest::newRow("odd length") << "55A" << false << QByteArray();
    QTest::newRow("single digit") << "5" << false << QByteArray();
    QTest::newRow("letter past F") << "5G" << false << QByteArray();
    QTest::newRow("prefix") << "0x55" << false << QByteArray();
    // The length is even here, so it is the space itself that is refused.
    QTest::newRow("space inside") << "55 AA " << false << QByteArray();
    // Four good bytes come before the bad pair, and still nothing is returned: decoding is all or
    // nothing.
    QTest::newRow("bad digit at end") << "55AA0501 5" << false << QByteArray();
}

void TestProtocol::from_hex()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QByteArray, expected);

    const auto decoded = from_hex_text(text.toStdString());
    QCOMPARE(decoded.has_value(), valid);
    if (decoded) QCOMPARE(array(*decoded), expected);
}

void TestProtocol::hex_round_trip_every_byte()
{
    // Running through all 256 values covers zero, the line feed and the bytes that are negative as
    // a signed char.
    std::string every_byte;
    for (int value = 0; value < 256; ++value) every_byte += static_cast<char>(value);

    const std::string text = to_hex_text(every_byte);
    QCOMPARE(text.size(), std::size_t{512});
    QCOMPARE(from_hex_text(text), std::optional<std::string>{every_byte});

    std::string lower = text;
    // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned
    // char first.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    QCOMPARE(from_hex_text(lower), std::optional<std::string>{every_byte});
}

// No application object is created, since nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestProtocol)
#include "test_protocol.moc"
