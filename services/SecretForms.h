#pragma once
#include <QBitArray>
#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

namespace VantorLib {

// Finds secrets in a text in every form they travel in: each character as
// it is, percent-encoded (its UTF-8 bytes, hex in either case), as a JSON
// "\u" escape (either case), a space also as "+", and "/", '"' and "\" also
// JSON-escaped; the forms may be mixed within one secret. One pass over the
// text that follows every partial match at once, so the time is linear in
// the text whatever it holds. Immutable once made: any thread.
class SecretForms {
public:
    using Stretch = QPair<int, int>;  // [first, end)

    SecretForms() = default;
    explicit SecretForms(const QStringList& secrets);

    // The stretches of text that hold a secret, in order, those that overlap
    // joined into one.
    QVector<Stretch> find(const QString& text) const;
    // The longest text in which a secret can travel: a cut text that keeps
    // this many characters beyond its cut holds every secret that begins
    // before the cut whole.
    int longestForm() const { return _longestForm; }
    bool isEmpty() const { return _states.isEmpty(); }

private:
    // One character of one form of one character of a secret.
    struct State {
        QChar expected;
        bool anyCase = false;
        // The state for the form's next character; -1 at its last.
        int next = -1;
        // At the form's last character: the states that begin the secret's
        // next character, or -1 when the secret is whole.
        int following = -1;
    };
    struct Thread {
        int state;
        int start;
    };

    void add(const QString& secret);
    // The states of one character's forms; returns their first states' list.
    int addCharacter(uint code, int& longest);
    int addForm(const QString& form, bool anyCase);
    bool accepts(const State& state, QChar c) const;
    void advance(const Thread& thread, int end, QVector<Thread>& next, QVector<Stretch>& found,
                 QVector<quint64>& seen, quint64 step) const;

    QVector<State> _states;
    // Lists of first states (a character's forms), by list number.
    QVector<QVector<int>> _firsts;
    // The first states of each secret's first character, by the character
    // that begins them.
    QHash<ushort, QVector<int>> _starts;
    QBitArray _startCharacters;
    int _longestForm = 0;
};

}  // namespace VantorLib
