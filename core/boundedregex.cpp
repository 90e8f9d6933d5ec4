#include "boundedregex.h"

#include <QCoreApplication>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

namespace core {

namespace {

// The interpreter keeps its backtracking on the heap; these bound it where the JIT is not
// used. The JIT ignores the depth limit and is bounded by its own stack instead.
constexpr uint32_t DepthLimit = 250'000;
constexpr uint32_t HeapLimitKiB = 128 * 1024;
constexpr PCRE2_SIZE JitStackStart = 32 * 1024;
constexpr PCRE2_SIZE JitStackMax = 8 * 1024 * 1024;

// Out of room for backtracking: more match units would not help.
bool IsOutOfRoom(int rc)
{
    return rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT || rc == PCRE2_ERROR_JIT_STACKLIMIT
           || rc == PCRE2_ERROR_NOMEMORY;
}

// The engine's reason, in the reader's language where Qt's translations hold it (they carry
// the engine's messages under QRegularExpression, whose reasons they are).
QString ErrorText(int code)
{
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(code, buffer, sizeof buffer / sizeof buffer[0]);
    if (length < 0)
        return {};
    const QByteArray reason = QString(reinterpret_cast<const QChar *>(buffer), length).toLatin1();
    return QCoreApplication::translate("QRegularExpression", reason.constData());
}

} // namespace

struct BoundedRegex::Engine
{
    pcre2_code *code = nullptr;
    pcre2_match_data *data = nullptr;
    pcre2_match_context *context = nullptr;
    pcre2_jit_stack *jitStack = nullptr;

    ~Engine()
    {
        pcre2_jit_stack_free(jitStack);
        pcre2_match_context_free(context);
        pcre2_match_data_free(data);
        pcre2_code_free(code);
    }
};

BoundedRegex::BoundedRegex(const QString &pattern, bool ignoreCase) : m_pattern(pattern), m_ignoreCase(ignoreCase)
{
    if (pattern.isEmpty()) {
        m_compiled = {RegexStatus::Invalid, QStringLiteral("空规则")};
        return;
    }
    uint32_t options = PCRE2_UTF;
    if (ignoreCase)
        options |= PCRE2_CASELESS;
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_compile_context *compileContext = pcre2_compile_context_create(nullptr);
    // Only a line feed ends a line, whatever the library was built with.
    pcre2_set_newline(compileContext, PCRE2_NEWLINE_LF);
    pcre2_code *code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()), PCRE2_SIZE(pattern.size()), options,
                                     &error, &offset, compileContext);
    pcre2_compile_context_free(compileContext);
    if (!code) {
        m_compiled = {RegexStatus::Invalid, ErrorText(error)};
        return;
    }
    m_engine = new Engine;
    m_engine->code = code;
    // Without the JIT (a build or a pattern it cannot take) the interpreter runs, as bounded.
    const bool jit = pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
    m_engine->data = pcre2_match_data_create_from_pattern(code, nullptr);
    m_engine->context = pcre2_match_context_create(nullptr);
    pcre2_set_depth_limit(m_engine->context, DepthLimit);
    pcre2_set_heap_limit(m_engine->context, HeapLimitKiB);
    if (jit) {
        m_engine->jitStack = pcre2_jit_stack_create(JitStackStart, JitStackMax, nullptr);
        pcre2_jit_stack_assign(m_engine->context, nullptr, m_engine->jitStack);
    }
}

BoundedRegex::~BoundedRegex()
{
    delete m_engine;
}

BoundedRegex::Match BoundedRegex::Run(QStringView subject, qsizetype from, RegexBudget &budget, quint32 options)
{
    Match match;
    if (!m_engine) {
        match.status = RegexStatus::Invalid;
        return match;
    }
    const auto *units = reinterpret_cast<const char16_t *>(subject.utf16());
    const qint64 free = FreeUnits(subject.size() - from);
    // First the free units; a call that needs more is charged each larger attempt.
    const qint64 limits[] = {free, free + CeilingUnits / 20, free + CeilingUnits};
    for (const qint64 limit : limits) {
        if (budget.StopRequested()) {
            match.status = RegexStatus::Cancelled;
            return match;
        }
        if (limit > free && !budget.Spend(limit)) {
            match.status = RegexStatus::TooComplex;
            return match;
        }
        pcre2_set_match_limit(m_engine->context, uint32_t(qMin<qint64>(limit, UINT32_MAX)));
        const int rc = pcre2_match(m_engine->code, reinterpret_cast<PCRE2_SPTR>(units), PCRE2_SIZE(subject.size()),
                                   PCRE2_SIZE(from), options, m_engine->data, m_engine->context);
        if (rc == PCRE2_ERROR_MATCHLIMIT)
            continue;
        if (IsOutOfRoom(rc))
            break;
        if (rc == PCRE2_ERROR_NOMATCH)
            return match;
        if (rc < 0) {
            // Text that is no valid UTF-16 and the like: the engine cannot tell.
            match.status = RegexStatus::TooComplex;
            return match;
        }
        const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer(m_engine->data);
        match.start = qsizetype(ovector[0]);
        match.end = qsizetype(ovector[1]);
        return match;
    }
    match.status = RegexStatus::TooComplex;
    return match;
}

BoundedRegex::Match BoundedRegex::Find(QStringView subject, qsizetype from, RegexBudget &budget)
{
    return Run(subject, from, budget, 0);
}

RegexStatus BoundedRegex::FindAll(QStringView subject, RegexBudget &budget,
                                  const std::function<void(qsizetype, qsizetype)> &found)
{
    qsizetype from = 0;
    bool afterEmpty = false;
    quint32 checked = 0;
    while (from <= subject.size()) {
        // After an empty match the same place is tried for a non-empty one, then the next
        // character, as a global match steps on.
        const quint32 options = checked | (afterEmpty ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0);
        const Match match = Run(subject, from, budget, options);
        if (match.status != RegexStatus::Ok)
            return match.status;
        // The subject's UTF-16 was checked by the first call: later calls need not again.
        checked = PCRE2_NO_UTF_CHECK;
        if (!match.Found()) {
            if (!afterEmpty)
                break;
            afterEmpty = false;
            const bool pair = from + 1 < subject.size() && subject[from].isHighSurrogate() && subject[from + 1].isLowSurrogate();
            from += pair ? 2 : 1;
            continue;
        }
        afterEmpty = match.end == match.start;
        if (!afterEmpty)
            found(match.start, match.end);
        from = match.end;
    }
    return RegexStatus::Ok;
}

} // namespace core
