/*
 * Keeps Qt controls and the fields of a dataset's current record in step, in both directions.
 * Towards the control, dataset signals lead to Refresh, which calls the subclass's ShowValue and
 * gives up pending input. Towards the field, an operator's change passes BeginChange, which puts
 * the dataset into edit and marks the binder modified; UpdateRecord then calls WriteValue on a
 * choice, on Enter, on leaving or before a post. Flags in the base class tell the operator's input
 * from the signals the binder causes itself. Each subclass constructor ends in a Refresh, because
 * virtual calls from the base constructor would not reach the subclass.
 */
#include "platform/ui/DataBinders.h"

#include "platform/db/ClientDataSet.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"
#include "platform/ui/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QTimer>

namespace {
bool IsEditing(const TDataSet* ds)
{
    return ds && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert);
}

void Tell(const Exception& e)
{
    ShowException(e);
}

// Resets a flag when a scope ends, exceptions included.
class TFlagScope {
public:
    explicit TFlagScope(bool& flag)
        : FFlag(flag)
    {
        FFlag = true;
    }
    // Clears the flag instead of restoring its former value, so two scopes on one flag must not
    // nest: the inner one would end the outer one's cover.
    ~TFlagScope() { FFlag = false; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& FFlag;
};
} // namespace

// ---- TFieldBinder

TFieldBinder::TFieldBinder(QWidget* control, TDataSet* dataSet, const QString& fieldName)
    : QObject(control)
    , FControl(control)
    , FDataSet(dataSet)
    , FFieldName(fieldName)
{
    // Without a dataset nothing is connected and Field() gives nullptr, so the control stays empty
    // and read-only.
    if (!dataSet)
        return;
    // Going into edit for the operator's first keystroke keeps what they typed.
    connect(dataSet, &TDataSet::DataSetChanged, this, [this] {
        if (!FStartingEdit)
            Refresh();
    });
    connect(dataSet, &TDataSet::Scrolled, this, [this] {
        if (!FStartingEdit)
            Refresh();
    });
    connect(dataSet, &TDataSet::StateChanged, this, [this] {
        // Edit with the operator's changes pending keeps them; anything else shows the record.
        if (FStartingEdit || (FModified && IsEditing(FDataSet))) {
            // Only the read-only state follows here. A Refresh would clear FModified and put the
            // stored value over what was typed.
            SetControlReadOnly(!CanModify());
            return;
        }
        Refresh();
    });
    connect(dataSet, &TDataSet::RowChanged, this, [this](int) {
        // A row may be reported as changed while text is pending in this control; refreshing then
        // would lose that text.
        if (!FModified && !FWriting && !FStartingEdit)
            Refresh();
    });
    connect(dataSet, &TDataSet::FieldChanged, this, &TFieldBinder::OnFieldChanged);
    // Direct, so that a value the field refuses makes the post fail.
    connect(dataSet, &TDataSet::UpdatingRecord, this, &TFieldBinder::OnUpdatingRecord, Qt::DirectConnection);
}

TFieldBinder::~TFieldBinder() = default;

TField* TFieldBinder::Field() const
{
    if (!FDataSet || !FDataSet->Active())
        return nullptr;
    // Looked up at each call and not kept, so no field pointer is carried over a close and reopen.
    return FDataSet->FindField(FFieldName);
}

// Answers for the field and the binder only. Whether the dataset lets its record be edited shows
// when BeginChange calls Edit(), which may raise.
bool TFieldBinder::CanModify() const
{
    TField* f = Field();
    return f && !FReadOnly && !f->ReadOnly() && !f->Calculated() && !f->Lookup();
}

void TFieldBinder::SetReadOnly(bool value)
{
    FReadOnly = value;
    // Applies the new state to the control, but also drops input not yet written.
    Refresh();
}

void TFieldBinder::Refresh()
{
    if (!FControl)
        return;
    // While this is set BeginChange returns false, so a signal the control sends during ShowValue
    // is not taken for the operator's input.
    TFlagScope scope(FRefreshing);
    // From here the field's value wins. A caller that must keep pending input has to test
    // FModified before calling.
    FModified = false;
    ShowValue(Field());
    SetControlReadOnly(!CanModify());
}

void TFieldBinder::UpdateRecord()
{
    if (!FModified || !FControl)
        return;
    TField* f = Field();
    if (!f)
        return;
    {
        // The field reports its own change during the write; with FWriting set, OnFieldChanged and
        // the RowChanged handler do not refresh the control halfway through.
        TFlagScope scope(FWriting);
        WriteValue(f);
    }
    // Reached only when WriteValue did not raise. After a refusal the flag stays set, so the text
    // is kept and the next commit or post tries it again.
    FModified = false;
}

// Runs at every keystroke or choice, but only the first one has work to do: once FModified is set
// it returns at once. When the record cannot be edited, Refresh puts the stored value back before
// false is returned.
bool TFieldBinder::BeginChange()
{
    if (FRefreshing)
        return false;
    if (FModified)
        return true;
    if (!CanModify()) {
        Refresh();
        return false;
    }
    if (!IsEditing(FDataSet)) {
        try {
            // FModified is not set until Edit() has succeeded, so during the call this flag alone
            // tells the signal handlers to leave the typed text in place.
            TFlagScope scope(FStartingEdit);
            FDataSet->Edit();
        } catch (const Exception& e) {
            Tell(e);
            Refresh();
            return false;
        }
    }
    FModified = true;
    return true;
}

// Also returns true when nothing was pending. After a refusal it returns false with the control's
// text untouched, ready to be corrected.
bool TFieldBinder::CommitFromControl()
{
    try {
        UpdateRecord();
        return true;
    } catch (const Exception& e) {
        Tell(e);
        // Back to the control once the focus change under way (leaving it) has ended.
        QTimer::singleShot(0, this, [this] {
            if (!FControl)
                return;
            FControl->setFocus();
            if (auto* edit = qobject_cast<QLineEdit*>(FControl.data()))
                edit->selectAll();
        });
        return false;
    }
}

void TFieldBinder::OnFieldChanged(TField* field)
{
    if (FWriting || !field || field->FieldName().compare(FFieldName, Qt::CaseInsensitive) != 0)
        return;
    // A value assigned in code replaces pending input in the control, as Refresh clears FModified.
    Refresh();
}

void TFieldBinder::OnUpdatingRecord()
{
    UpdateRecord(); // what the field refuses fails the post
}

// ---- TDBEditBinder

TDBEditBinder::TDBEditBinder(QLineEdit* edit, TDataSet* dataSet, const QString& fieldName)
    : TFieldBinder(edit, dataSet, fieldName)
{
    // textEdited comes from the operator only; setText in ShowValue does not raise it.
    connect(edit, &QLineEdit::textEdited, this, &TDBEditBinder::OnTextEdited);
    // Enter in the control writes; leaving it is handled by the event filter.
    connect(edit, &QLineEdit::editingFinished, this, [this] {
        // editingFinished is also sent when the focus is lost. By then hasFocus() is false, so
        // this test leaves only Enter.
        if (Edit() && Edit()->hasFocus() && Modified())
            CommitFromControl();
    });
    edit->installEventFilter(this);
    Refresh();
}

QLineEdit* TDBEditBinder::Edit() const
{
    return qobject_cast<QLineEdit*>(Control());
}

void TDBEditBinder::ShowValue(TField* field)
{
    QLineEdit* edit = Edit();
    if (!field) {
        edit->clear();
        return;
    }
    // Set before the text, because setText is cut to the limit in force. A string field of size 40
    // takes 40 characters; a field of another type, or without a size, gets 32767.
    edit->setMaxLength(field->DataType() == TFieldType::ftString && field->Size() > 0 ? field->Size() : 32767);
    edit->setText(edit->hasFocus() ? field->Text() : field->DisplayText());
}

void TDBEditBinder::WriteValue(TField* field)
{
    field->SetText(Edit()->text());
}

void TDBEditBinder::SetControlReadOnly(bool readOnly)
{
    Edit()->setReadOnly(readOnly);
}

bool TDBEditBinder::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != Control())
        return false;
    // FWriting kept the control from refreshing during the commit, so a successful one is followed
    // by a Refresh, which changes the edit text to the display text now that the focus is gone.
    if (event->type() == QEvent::FocusOut && Modified()) {
        // Leaving writes, whether or not the text fills a mask (an incomplete one is refused
        // by the field and the focus comes back).
        if (CommitFromControl())
            Refresh();
    } else if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) && !Modified()) {
        // Edit text while focused, display text otherwise; a text selected whole stays so, for
        // typing to replace it.
        QLineEdit* edit = Edit();
        // Refresh calls setText, which drops the selection, so it is noted before and made again
        // afterwards.
        const bool todo = edit->hasSelectedText() && edit->selectedText() == edit->text();
        Refresh();
        if (todo)
            edit->selectAll();
    }
    // The filter only looks on: every path returns false, so the line edit still handles its own
    // focus events.
    return false;
}

// Nothing is written per keystroke. This only starts the edit; the text waits for Enter, for
// leaving the control or for the post.
void TDBEditBinder::OnTextEdited()
{
    if (Refreshing())
        return;
    if (!BeginChange())
        return;
}

// ---- TEditMask

namespace {
// Characters with a meaning in the toolkit's input masks: as literals they need a backslash.
bool IsQtMaskSpecial(QChar c)
{
    return QStringLiteral("AaNnXx90Dd#HhBb><!;[]{}\\").contains(c);
}

// Cuts the mask at each ';' that has no backslash before it: "99999-999;0;_" gives "99999-999",
// "0" and "_". Backslashes stay in the sections for Parse to read. The list has at least one
// entry, so the first section can be used unchecked.
QStringList SplitMaskSections(const QString& mask)
{
    QStringList sections { QString() };
    for (int i = 0; i < mask.size(); ++i) {
        if (mask[i] == QLatin1Char('\\') && i + 1 < mask.size()) {
            sections.last() += mask[i];
            sections.last() += mask[++i];
        } else if (mask[i] == QLatin1Char(';')) {
            sections << QString();
        } else {
            sections.last() += mask[i];
        }
    }
    return sections;
}
} // namespace

// Translates sign by sign and builds InputMask and Literals together. "99999-999;0;_" gives the
// input mask "00000-000;_", SaveLiterals false, and Literals with five input places, '-' and three
// input places.
TEditMask TEditMask::Parse(const QString& editMask)
{
    TEditMask m;
    if (editMask.isEmpty())
        return m;
    QStringList sections = SplitMaskSections(editMask);
    // Only an explicit "0" drops the literals; a missing or empty section keeps them.
    if (sections.size() >= 2)
        m.SaveLiterals = sections[1].trimmed() != QLatin1String("0");
    // Not trimmed, since a space is a valid blank: "!99/99/0000;1; " shows open places as spaces.
    if (sections.size() >= 3 && !sections[2].isEmpty())
        m.Blank = sections[2][0];

    const QString& src = sections[0];
    QString out;
    // Literals must get exactly one entry per position shown, as ValueFromText pairs the two by
    // index. The escaping backslash and the case signs go into the mask only, because they take up
    // no position.
    auto literal = [&](QChar c) {
        if (IsQtMaskSpecial(c))
            out += QLatin1Char('\\');
        out += c;
        m.Literals += c;
    };
    auto input = [&](char qt) {
        out += QLatin1Char(qt);
        m.Literals += QChar(0);
    };
    for (int i = 0; i < src.size(); ++i) {
        const QChar c = src[i];
        switch (c.unicode()) {
        case '!': // keep leading blanks out of the value: the toolkit does it anyway
            break;
        // '>' and '<' set upper and lower case for what follows. The two together, in either
        // order, end the conversion, which Qt writes as '!'.
        case '>':
            if (i + 1 < src.size() && src[i + 1] == QLatin1Char('<')) {
                out += QLatin1Char('!');
                ++i;
            } else {
                out += QLatin1Char('>');
            }
            break;
        case '<':
            if (i + 1 < src.size() && src[i + 1] == QLatin1Char('>')) {
                out += QLatin1Char('!');
                ++i;
            } else {
                out += QLatin1Char('<');
            }
            break;
        case '\\':
            if (i + 1 < src.size())
                literal(src[++i]);
            break;
        // In the letter codes a capital demands a character and a small letter lets the place stay
        // blank. Qt keeps that rule but uses other letters.
        case 'L':
            input('A');
            break;
        case 'l':
            input('a');
            break;
        case 'A':
            input('N');
            break;
        case 'a':
            input('n');
            break;
        case 'C':
            input('X');
            break;
        case 'c':
            input('x');
            break;
        // Qt's '9' demands a digit and its '0' merely permits one, the reverse of the edit mask,
        // so the two trade places.
        case '0':
            input('9');
            break;
        case '9':
            input('0');
            break;
        case '#':
            input('#');
            break;
        case ':':
            literal(FormatSettings.TimeSeparator);
            break;
        // The regional separator becomes the literal itself: where it is '.', "99/99/0000" shows
        // dots, and a value that keeps its literals is handed to the field with dots.
        case '/':
            literal(FormatSettings.DateSeparator);
            break;
        case '_':
            literal(QLatin1Char(' '));
            break;
        default:
            literal(c);
            break;
        }
    }
    m.InputMask = out + QLatin1Char(';') + m.Blank;
    return m;
}

// Walks the shown text by position. For "99999-999" with blank '_', the text "12345-6__" gives
// "12345-6" when literals are saved and "123456" when they are not. Positions past the end of the
// text count as blank.
QString TEditMask::ValueFromText(const QString& displayText) const
{
    if (InputMask.isEmpty())
        return displayText;
    QString value;
    bool typed = false;
    for (int i = 0; i < Literals.size(); ++i) {
        const QChar shown = i < displayText.size() ? displayText[i] : Blank;
        if (Literals[i] != QChar(0)) {
            if (SaveLiterals)
                value += Literals[i];
        } else if (shown != Blank) {
            value += shown;
            typed = true;
        }
    }
    // With literals saved, an untouched mask would give "-" here; the flag turns that into an
    // empty value.
    return typed ? value : QString();
}

QString TEditMask::TextFromValue(const QString& value) const
{
    return value; // the toolkit places the characters around the literals
}

// ---- TDBMaskEditBinder

TDBMaskEditBinder::TDBMaskEditBinder(
    QLineEdit* edit, TDataSet* dataSet, const QString& fieldName, const QString& editMask)
    : TDBEditBinder(edit, dataSet, fieldName)
    , FExplicitMask(editMask)
{
    // The base constructor's Refresh ran the plain edit's ShowValue, since this class did not
    // exist yet. This one applies the mask.
    Refresh();
}

void TDBMaskEditBinder::ShowValue(TField* field)
{
    QLineEdit* edit = Edit();
    const QString mask = !FExplicitMask.isEmpty() ? FExplicitMask : (field ? field->EditMask() : QString());
    // Read again at each show, because the mask may come from a field that changes with the
    // dataset. WriteValue later relies on this same FMask to take the text apart.
    FMask = TEditMask::Parse(mask);
    if (edit->inputMask() != FMask.InputMask)
        edit->setInputMask(FMask.InputMask);
    if (!field) {
        edit->clear();
        return;
    }
    if (FMask.InputMask.isEmpty()) {
        TDBEditBinder::ShowValue(field);
        return;
    }
    // A masked control always shows the edit text.
    edit->setText(FMask.TextFromValue(field->Text()));
}

void TDBMaskEditBinder::WriteValue(TField* field)
{
    if (FMask.InputMask.isEmpty()) {
        TDBEditBinder::WriteValue(field);
        return;
    }
    // displayText() keeps blanks and literals in their positions. text() leaves the blanks out,
    // which would shift the characters against Literals.
    const QString value = FMask.ValueFromText(Edit()->displayText());
    if (value.isEmpty())
        field->Clear();
    else
        field->SetText(value);
}

// ---- TDBComboBoxBinder

TDBComboBoxBinder::TDBComboBoxBinder(
    QComboBox* combo, TDataSet* dataSet, const QString& fieldName, const QStringList& items, const QStringList& values)
    : TFieldBinder(combo, dataSet, fieldName)
{
    // activated is sent for the operator's choice only, not when ShowValue sets the index.
    connect(combo, &QComboBox::activated, this, &TDBComboBoxBinder::OnChosen);
    // Looked at once, so a combo has to be made editable before its binder is created for typed
    // text to be followed.
    if (combo->isEditable() && combo->lineEdit()) {
        connect(combo->lineEdit(), &QLineEdit::textEdited, this, [this] { BeginChange(); });
        connect(combo->lineEdit(), &QLineEdit::editingFinished, this, [this] {
            if (Modified())
                CommitFromControl();
        });
    }
    SetItems(items, values);
}

QComboBox* TDBComboBoxBinder::Combo() const
{
    return qobject_cast<QComboBox*>(Control());
}

void TDBComboBoxBinder::SetItems(const QStringList& items, const QStringList& values)
{
    FValues = values;
    // With both lists empty the items already in the combo stay. Otherwise items and values are
    // paired by index and should be equally long.
    if (!items.isEmpty() || !values.isEmpty()) {
        QSignalBlocker block(Combo());
        Combo()->clear();
        Combo()->addItems(items);
    }
    Refresh();
}

void TDBComboBoxBinder::ShowValue(TField* field)
{
    QComboBox* combo = Combo();
    QSignalBlocker block(combo);
    if (!field || field->IsNull()) {
        combo->setCurrentIndex(-1);
        if (combo->isEditable())
            combo->setEditText(QString());
        return;
    }
    const QString value = field->AsString();
    if (!FValues.isEmpty()) {
        // A value not in the list gives -1, which shows no item.
        combo->setCurrentIndex(int(FValues.indexOf(value)));
    } else if (combo->isEditable()) {
        // The index goes first because setting it also changes the edit text; the free text is
        // then put in, even when no item matches it.
        combo->setCurrentIndex(combo->findText(value));
        combo->setEditText(value);
    } else {
        combo->setCurrentIndex(combo->findText(value));
    }
}

void TDBComboBoxBinder::WriteValue(TField* field)
{
    QComboBox* combo = Combo();
    if (!FValues.isEmpty()) {
        const int i = combo->currentIndex();
        // Covers no choice as well as an item that has no value at its index.
        if (i < 0 || i >= FValues.size())
            field->Clear();
        else
            field->SetAsString(FValues[i]);
    } else {
        field->SetAsString(combo->currentText());
    }
}

// Only the text part can be locked. A choice made from the list of a field that cannot be changed
// is turned back by BeginChange.
void TDBComboBoxBinder::SetControlReadOnly(bool readOnly)
{
    if (Combo()->isEditable() && Combo()->lineEdit())
        Combo()->lineEdit()->setReadOnly(readOnly);
}

void TDBComboBoxBinder::OnChosen()
{
    // A choice is complete at once, so it is written without waiting for the focus to leave.
    if (BeginChange())
        CommitFromControl();
}

// ---- TDBCheckBoxBinder

TDBCheckBoxBinder::TDBCheckBoxBinder(QCheckBox* check, TDataSet* dataSet, const QString& fieldName,
    const QString& valueChecked, const QString& valueUnchecked)
    : TFieldBinder(check, dataSet, fieldName)
    , FChecked(valueChecked.split(QLatin1Char(';')))
    , FUnchecked(valueUnchecked.split(QLatin1Char(';')))
{
    // clicked, unlike toggled, is not sent by setChecked, so showing a value never looks like a
    // change.
    connect(check, &QCheckBox::clicked, this, &TDBCheckBoxBinder::OnToggled);
    Refresh();
}

QCheckBox* TDBCheckBoxBinder::Check() const
{
    return qobject_cast<QCheckBox*>(Control());
}

void TDBCheckBoxBinder::ShowValue(TField* field)
{
    bool checked = false;
    if (field && !field->IsNull()) {
        if (field->DataType() == TFieldType::ftBoolean) {
            checked = field->AsBoolean();
        } else {
            // Case and surrounding blanks do not count: with checked values "S;T", a field holding
            // "t " shows checked, and checking the box stores "S".
            const QString v = field->AsString().trimmed();
            for (const QString& c : FChecked)
                if (v.compare(c.trimmed(), Qt::CaseInsensitive) == 0)
                    checked = true;
        }
    }
    QSignalBlocker block(Check());
    Check()->setChecked(checked);
}

void TDBCheckBoxBinder::WriteValue(TField* field)
{
    const bool checked = Check()->isChecked();
    if (field->DataType() == TFieldType::ftBoolean)
        field->SetAsBoolean(checked);
    else
        field->SetAsString(checked ? FChecked.first() : FUnchecked.first());
}

// The box is not locked here. When the field cannot be changed, BeginChange refuses the click and
// its Refresh restores the mark.
void TDBCheckBoxBinder::SetControlReadOnly(bool) { }

void TDBCheckBoxBinder::OnToggled()
{
    if (BeginChange())
        CommitFromControl();
}

// ---- TDBLookupComboBinder

TDBLookupComboBinder::TDBLookupComboBinder(QComboBox* combo, TDataSet* dataSet, const QString& fieldName,
    TClientDataSet* listSource, const QString& keyField, const QString& listField)
    : TFieldBinder(combo, dataSet, fieldName)
    , FListSource(listSource)
    , FKeyField(keyField)
    , FListField(listField)
{
    combo->setEditable(false);
    connect(combo, &QComboBox::activated, this, &TDBLookupComboBinder::OnChosen);
    if (listSource) {
        connect(listSource, &TDataSet::DataSetChanged, this, &TDBLookupComboBinder::ReloadList);
        connect(listSource, &TDataSet::RowInserted, this, &TDBLookupComboBinder::ReloadList);
        connect(listSource, &TDataSet::RowRemoved, this, &TDBLookupComboBinder::ReloadList);
        connect(listSource, &TDataSet::RowChanged, this, &TDBLookupComboBinder::ReloadList);
    }
    ReloadList();
}

QComboBox* TDBLookupComboBinder::Combo() const
{
    return qobject_cast<QComboBox*>(Control());
}

// Rebuilds the whole list at each change of the list dataset. Each item shows the list field and
// carries the row's key as its data. A closed list, or one lacking either field, leaves the combo
// empty.
void TDBLookupComboBinder::ReloadList()
{
    QComboBox* combo = Combo();
    {
        QSignalBlocker block(combo);
        combo->clear();
        if (FListSource && FListSource->Active()) {
            TField* key = FListSource->FindField(FKeyField);
            TField* text = FListSource->FindField(FListField);
            if (key && text)
                for (int row = 0; row < FListSource->RowCount(); ++row)
                    combo->addItem(FListSource->RowDisplayText(row, text), FListSource->RowValue(row, key));
        }
    }
    // Clearing the combo lost its selection, so the bound field's key is looked up again in the
    // new items.
    Refresh();
}

void TDBLookupComboBinder::ShowValue(TField* field)
{
    QComboBox* combo = Combo();
    QSignalBlocker block(combo);
    int index = -1;
    if (field && !field->IsNull()) {
        const QVariant v = field->Value();
        for (int i = 0; i < combo->count() && index < 0; ++i) {
            const QVariant k = combo->itemData(i);
            // The text comparison lets a numeric key 5 match a field holding "5". An invalid key
            // is kept out of it, as its empty text would match an empty value. The first match
            // wins.
            if (k == v || (k.isValid() && k.toString() == v.toString()))
                index = i;
        }
    }
    combo->setCurrentIndex(index);
}

void TDBLookupComboBinder::WriteValue(TField* field)
{
    const int i = Combo()->currentIndex();
    if (i < 0)
        field->Clear();
    else
        field->SetValue(Combo()->itemData(i));
}

void TDBLookupComboBinder::SetControlReadOnly(bool) { }

void TDBLookupComboBinder::OnChosen()
{
    if (BeginChange())
        CommitFromControl();
}
