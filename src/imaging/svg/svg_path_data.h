#pragma once
// Reading of SVG path data: the tokenizer behind `d` and `points`, and the small text readers the
// SVG reader shares (number lists and url() references). Errors throw agg::exception.

#include <cstddef>

class CSvgPathTokenizer {
public:
    void SetText(const char* text);
    // Reads the next token; false at the end of the text. With implicitLineTo a number after a
    // move-to turns the move into a line-to, so coordinate pairs after "m" are line-to pairs.
    bool Next(bool implicitLineTo);
    // Reads the next number of `command`; throws when the text ends or a new command comes first.
    double ExpectNumber(char command);
    // Reads an arc flag of `command`: one "0" or "1" character, so flags written together ("00.5")
    // stay apart; anything else is read as a number (not 0 counts as set).
    double ExpectFlag(char command);
    char LastCommand() const { return m_lastCommand; }
    double LastNumber() const { return m_lastNumber; }

private:
    const char* m_text = "";
    char m_lastCommand = 0;
    double m_lastNumber = 0.0;
};

// Number list over a whole text (numbers separated by characters outside "0123456789+-.eE").
// Stores into output (when given, at most capacity) and counts into count.
void ReadNumberList(const char* text, double* output, unsigned capacity, unsigned& count);

// Id of a url(#id) reference, at most size - 1 characters; empty when it does not start with "#".
void ReadUrl(const char* text, char* output, size_t size);

// A number the way the reader reads every attribute value (C locale, like atof after leading spaces).
// A value beyond kSvgMaxNumber in size throws: no picture needs it, and such values (or the
// infinities they overflow to) would make curve flattening and rasterising run without end.
double ReadSvgNumber(const char* text, const char** end = nullptr);
constexpr double kSvgMaxNumber = 1e9;
