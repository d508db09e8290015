#pragma once

// The script tokenizer. TokenIterator reads the UTF-8 text of a script token
// by token for the parser and the declaration pre-pass; there is no token
// list. It keeps the current token's type, the value of the last identifier
// or literal, the location of the current token (for error messages and node
// locations) and the text of the last documentation comment.
//
// Token types are the addresses of the texts in TokenTypes and are compared
// by address, never by content: keywords and operators are their own text,
// and three pseudo tokens begin with "$": "$eof", "$identifier" and
// "$literal".
//
// Reading rules, in the order tried at each token:
// - White space is the bytes space and 9 to 13 (other Unicode spaces are
//   not); "//" comments run to the line end; "/*" comments to the next "*/".
//   A block comment that contains "/**" leaves the trimmed text after it in
//   lastComment, any other block comment empties lastComment.
// - Identifiers start with a Unicode letter or "_" and go on with letters,
//   decimal digits and "_" (fixed Unicode tables, never the locale); one of
//   the 29 keywords is its keyword token.
// - Numbers: hexadecimal ("0x1F"), floating point (a "." or an exponent:
//   "1.", "1.5", "1e3", "1E+3"), octal (a leading "0": "012" is 10; "8" or
//   "9" is an error) and decimal; integers are 64-bit (overflow wraps),
//   floating point numbers double. "0xg" is 0 followed by the identifier xg.
// - Strings in double or single quotes with the JSON escapes.
// - "." followed by a number (".5") is a double.
// - Operators: the longest in the order of TokenTypes' table ("a>>>=b" reads
//   ">>>" then "=").
// - The end of the text gives "$eof" on every further skip.
// Errors are thrown as located errors (CodeLocation.h) at the current token
// ("Unterminated '/*' comment" at the comment's start). Malformed UTF-8 in
// the text reads as U+FFFD (CodeLocation.h).
//
// Names: a reading of a whole text into a list makes the identifiers of its
// distinct names in ascending order of their text. JUCE's identifier pool is
// one sorted array whose every new name moves the names after it: names in
// the order a text gives them (the keys of a large object literal) would
// move half the pool each, so that a text's new names cost the square of
// their count; in ascending order each moves only the older names above it.
//
// Shared tokens: a TokenIterator made with shareTokens (the parses of a
// processor's initialisation code and of the files it includes, and their
// declaration pre-pass) reads its text's tokens once per process: the first
// reading keeps them (type, value, position, the documentation comment and,
// for identifiers, the interned name) in a process-wide list keyed by the
// text (found by its buffer, else compared whole), and every later reading
// of an equal text, by the pre-pass, the parser or another plug-in
// instance, replays them. Every instance binds the names to its own objects
// as before: only the text's reading is shared, never a syntax tree. A text
// whose reading raises an error is read as it goes, every time. The lists
// hold at most maxSharedBytes (text and tokens; the least recently used go
// first) and are kept for the process's life (core/pools/ProcessWide.h).
//
// Threads: a TokenIterator belongs to one parse on one thread; it shares only
// the reference-counted program text (read-only), the shared token lists
// (read-only once made, found under their own lock) and JUCE's thread-safe
// identifier pool.

#include "scripting/engine/parser/CodeLocation.h"

#include <memory>

namespace vantor
{

// Keywords, grouped by length as they are tested.
#define VANTOR_SCRIPT_KEYWORDS(X)                                                                          \
    X (if_, "if") X (do_, "do") X (in, "in")                                                               \
    X (var, "var") X (for_, "for") X (new_, "new") X (reg, "reg")                                          \
    X (else_, "else") X (null_, "null") X (true_, "true") X (case_, "case")                                \
    X (while_, "while") X (break_, "break") X (false_, "false") X (const_, "const") X (local, "local")     \
    X (return_, "return") X (typeof_, "typeof") X (switch_, "switch") X (inline_, "inline")                \
    X (global, "global") X (extern_, "extern")                                                             \
    X (default_, "default") X (include, "include")                                                         \
    X (continue_, "continue") X (function, "function")                                                     \
    X (undefined, "undefined") X (namespace_, "namespace") X (isDefined, "isDefined")

// Operators and punctuation, in the order they are tried.
#define VANTOR_SCRIPT_OPERATORS(X)                                                                         \
    X (semicolon, ";") X (dot, ".") X (comma, ",")                                                         \
    X (openParen, "(") X (closeParen, ")") X (openBrace, "{") X (closeBrace, "}")                          \
    X (openBracket, "[") X (closeBracket, "]") X (colon, ":") X (question, "?")                            \
    X (typeEquals, "===") X (equals, "==") X (arrow, "=>") X (assign, "=")                                 \
    X (typeNotEquals, "!==") X (notEquals, "!=") X (logicalNot, "!")                                       \
    X (plusEquals, "+=") X (plusplus, "++") X (plus, "+")                                                  \
    X (minusEquals, "-=") X (minusminus, "--") X (minus, "-")                                              \
    X (timesEquals, "*=") X (times, "*") X (divideEquals, "/=") X (divide, "/")                            \
    X (moduloEquals, "%=") X (modulo, "%") X (xorEquals, "^=") X (bitwiseXor, "^")                         \
    X (andEquals, "&=") X (logicalAnd, "&&") X (bitwiseAnd, "&")                                           \
    X (orEquals, "|=") X (logicalOr, "||") X (bitwiseOr, "|")                                              \
    X (leftShiftEquals, "<<=") X (lessThanOrEqual, "<=") X (leftShift, "<<") X (lessThan, "<")             \
    X (rightShiftUnsigned, ">>>") X (rightShiftEquals, ">>=") X (rightShift, ">>")                         \
    X (greaterThanOrEqual, ">=") X (greaterThan, ">")                                                      \
    X (hash, "#")

struct VantorJavascriptEngine::RootObject::TokenTypes
{
    using Type = const char*;

#define VANTOR_DECLARE_TOKEN(name, text) static constexpr char name[] = text;
    VANTOR_SCRIPT_KEYWORDS (VANTOR_DECLARE_TOKEN)
    VANTOR_SCRIPT_OPERATORS (VANTOR_DECLARE_TOKEN)
#undef VANTOR_DECLARE_TOKEN

    static constexpr char eof[] = "$eof";
    static constexpr char identifier[] = "$identifier";
    static constexpr char literal[] = "$literal";

    // Every keyword and every operator, each in its table order.
    static const Type keywords[];
    static const int numKeywords;
    static const Type operators[];
    static const int numOperators;
};

class VantorJavascriptEngine::RootObject::TokenIterator
{
public:
    using TokenType = TokenTypes::Type;

    // Starts at the beginning of the code and reads the first token; with
    // shareTokens the tokens come from the text's shared list (see above).
    TokenIterator (const juce::String& code, const juce::String& externalFile, bool shareTokens = false);

    // Starts at the beginning of the code, replaying the tokens that
    // 'reading' replays when they are those of the same text (the
    // declaration pre-pass of a parser's own text: a list too large to be
    // kept for the process is still read once per parse); otherwise as above.
    TokenIterator (const TokenIterator& reading, const juce::String& code, const juce::String& externalFile, bool shareTokens);

    ~TokenIterator();

    // The most bytes the shared token lists of the process hold.
    static constexpr size_t maxSharedBytes = (size_t) 32 << 20;

    // The number of shared lists made and of readings that replayed one
    // (tests).
    struct SharingFigures
    {
        int listsMade = 0, replays = 0, lists = 0;
        size_t bytes = 0;
    };

    static SharingFigures getSharingFigures();

    // Skips white space and comments, moves the location to the next token
    // and reads it.
    void skip();

    // Reads past a token of that type; any other token is an error:
    // "Found identifier when expecting ';'".
    void expect (TokenType expected);

    // Reads past a token of that type and answers true, or answers false and
    // reads nothing.
    bool acceptIf (TokenType expected);

    // Reads an identifier and answers it interned.
    juce::Identifier readIdentifier();

    // The current token's value as an identifier (interned: the shared
    // list's own when it replays one).
    juce::Identifier currentIdentifier() const;

    // Reads past a type annotation (":" and an identifier) when one stands at
    // the current token; the type is ignored. Always answers false.
    bool skipTypeAnnotation();

    // The name of a token in messages: a pseudo token without its "$"
    // ("identifier"), any other token text in single quotes ("';'").
    static juce::String getTokenName (TokenType t);

    CodeLocation location;
    TokenType currentType = TokenTypes::eof;
    juce::var currentValue;
    juce::String lastComment;

private:
    void skipWhitespaceAndComments();
    TokenType readToken();
    bool readIdentifierOrKeyword (TokenType& type);
    bool readHexLiteral();
    bool readFloatLiteral();
    bool readOctalLiteral();
    void readDecimalLiteral();
    bool readStringLiteral();
    bool matchesOperator (const char* text) const noexcept;

    struct TokenList;
    struct SharedLists;
    static std::shared_ptr<const TokenList> findOrReadTokens (const juce::String& code, const juce::String& externalFile);
    TokenIterator (std::shared_ptr<const TokenList> list, const juce::String& code, const juce::String& externalFile);

    const char* p = nullptr;

    // While a shared list is replayed: the list, the next token and the
    // current token's interned name.
    std::shared_ptr<const TokenList> shared;
    size_t nextToken = 0;
    juce::Identifier sharedIdentifier;
};

} // namespace vantor
