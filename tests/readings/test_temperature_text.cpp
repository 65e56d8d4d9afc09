/*
 * Checks the texts shown for a temperature in both units, and the parser that turns typed decimals
 * into numbers. Qt Test fills a table from each _data slot, then runs the slot of the same name
 * once per row. Each row holds an input and its expected result, so a new case needs only a new
 * row.
 */
#include <QtTest>

#include "readings/temperature_text.h"

class TestTemperatureText : public QObject {
    Q_OBJECT

private slots:
    void texts_data();
    void texts();
    void parse_plain_decimal_data();
    void parse_plain_decimal();
};

void TestTemperatureText::texts_data()
{
    QTest::addColumn<double>("celsius");
    QTest::addColumn<QString>("celsius_shown");
    QTest::addColumn<QString>("fahrenheit_shown");

    // Celsius rounds the exact binary value, halves to even; Fahrenheit cuts
    // the shortest round-trip form and never rounds.
    QTest::newRow("36.25: exact half, even digit down") << 36.25 << "36.2" << "97.2";
    QTest::newRow("36.35: just above the half") << 36.35 << "36.4" << "97.4";
    // Fahrenheit shows the cut here: 36.05 * 1.8 + 32 is 96.89, which rounding would show as 96.9.
    QTest::newRow("36.05: just below the half") << 36.05 << "36.0" << "96.8";
    QTest::newRow("37.75: exact half, even digit up") << 37.75 << "37.8" << "99.9";
    QTest::newRow("37: whole degrees keep one decimal") << 37.0 << "37.0" << "98.6";
    // 96.8 has no exact binary form: with 17 digits it reads 96.799999999999997, and cutting that
    // would show 96.7.
    QTest::newRow("36: shortest form, not 17 digits") << 36.0 << "36.0" << "96.8";
    QTest::newRow("35: no point in the shortest form") << 35.0 << "35.0" << "95.0";
    QTest::newRow("0: freezing point") << 0.0 << "0.0" << "32.0";
    QTest::newRow("36.5") << 36.5 << "36.5" << "97.7";
    QTest::newRow("37.3") << 37.3 << "37.3" << "99.1";
    QTest::newRow("35.2") << 35.2 << "35.2" << "95.3";
    QTest::newRow("37.301: more decimals than shown") << 37.301 << "37.3" << "99.1";
    QTest::newRow("9.96: rounds into a new digit") << 9.96 << "10.0" << "49.9";
    // No text is longer than four characters. 38 °C is 100.4 °F, so the cut falls right after the
    // point.
    QTest::newRow("38: three-digit Fahrenheit keeps its point") << 38.0 << "38.0" << "100.";
    QTest::newRow("100.04: three-digit Celsius keeps its point") << 100.04 << "100." << "212.";
    QTest::newRow("-40: sign takes a character") << -40.0 << "-40." << "-40.";
    // The sign survives rounding to zero, while the Fahrenheit text comes from the unrounded
    // value: 31.928 is cut to 31.9.
    QTest::newRow("-0.04: negative zero") << -0.04 << "-0.0" << "31.9";
}

void TestTemperatureText::texts()
{
    QFETCH(double, celsius);
    QFETCH(QString, celsius_shown);
    QFETCH(QString, fahrenheit_shown);

    QCOMPARE(QString::fromStdString(celsius_text(celsius)), celsius_shown);
    QCOMPARE(QString::fromStdString(fahrenheit_text(celsius)), fahrenheit_shown);
}

void TestTemperatureText::parse_plain_decimal_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<double>("value");

    QTest::newRow("decimal") << "36.5" << true << 36.5;
    QTest::newRow("whole number") << "37" << true << 37.0;
    QTest::newRow("trailing zeros are the same bound") << "37.300" << true << 37.3;
    QTest::newRow("plus sign") << "+35.9" << true << 35.9;
    QTest::newRow("minus sign") << "-1.5" << true << -1.5;
    QTest::newRow("leading zeros") << "036.0" << true << 36.0;

    // The value of a refused row is a filler: the test reads it only when accepted is true.
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("letters") << "abc" << false << 0.0;
    // C's strtod would take this one, as well as inf, nan, 0x24 and a leading blank, so these rows
    // pin a narrower grammar.
    QTest::newRow("exponent") << "3e1" << false << 0.0;
    QTest::newRow("infinity") << "inf" << false << 0.0;
    QTest::newRow("not a number") << "nan" << false << 0.0;
    QTest::newRow("hexadecimal") << "0x24" << false << 0.0;
    QTest::newRow("bare point") << "." << false << 0.0;
    QTest::newRow("point without fraction") << "36." << false << 0.0;
    QTest::newRow("point without integer") << ".5" << false << 0.0;
    QTest::newRow("sign alone") << "-" << false << 0.0;
    QTest::newRow("two signs") << "+-36" << false << 0.0;
    QTest::newRow("leading blank") << " 36.5" << false << 0.0;
    QTest::newRow("trailing blank") << "36.5 " << false << 0.0;
    QTest::newRow("line terminator") << "36.5\r\n" << false << 0.0;
    QTest::newRow("comma") << "36,5" << false << 0.0;
    QTest::newRow("two points") << "36.5.1" << false << 0.0;
}

void TestTemperatureText::parse_plain_decimal()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(double, value);

    // The :: is needed: inside this slot the bare name would find the slot itself.
    const std::optional<double> parsed = ::parse_plain_decimal(text.toStdString());
    // A failed QCOMPARE returns from the slot, so the dereference below is reached only with a
    // value present.
    QCOMPARE(parsed.has_value(), accepted);
    if (accepted) {
        // Exact, not fuzzy: 37.300 must be the very bound 37.3.
        QVERIFY(*parsed == value);
    }
}

QTEST_APPLESS_MAIN(TestTemperatureText)
#include "test_temperature_text.moc"
