#pragma once
// Edit controls bound to a field of a dataset's current record.
//
// A binder shows the field of the current record and follows the dataset (scrolls, state
// changes, fields assigned in code). When the operator changes the control, the dataset goes
// into edit (when browsing) and the control's value is written to the field when the control is
// left, on Enter, and before the record is posted. A value the field refuses (a text that is not
// a number) is told to the operator and the control keeps the focus; during a post the refusal
// fails the post.
//
// The binder belongs to its control (its QObject parent) and goes with it. The field is found by
// name whenever the dataset opens, so fields made at open are followed as well.
//
//   new TDBEditBinder(EdtDescricao, CdsProdutos, "DESCRICAO");
//   new TDBCheckBoxBinder(ChkAtivo, CdsProdutos, "ATIVO", "T", "F");
//   new TDBLookupComboBinder(CbxGrupo, CdsProdutos, "GRUPO", CdsGrupo, "ID", "DESCRICAO");

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QWidget;
class TClientDataSet;
class TDataSet;
class TField;

class TFieldBinder : public QObject {
    Q_OBJECT
public:
    TFieldBinder(QWidget* control, TDataSet* dataSet, const QString& fieldName);
    ~TFieldBinder() override;

    TDataSet* DataSet() const { return FDataSet; }
    QString FieldName() const { return FFieldName; }
    // The bound field; nullptr while the dataset is closed or has no such field.
    TField* Field() const;
    QWidget* Control() const { return FControl; }
    // The control holds a value not yet written to the field.
    bool Modified() const { return FModified; }

    // Field to control (done by the binder whenever the record or the field changes).
    void Refresh();
    // Control to field when modified; raises what the field raises.
    void UpdateRecord();

    // Whether the field may be changed through the control now (dataset open, field writable,
    // not calculated or lookup, control not read-only).
    bool CanModify() const;
    // A control that only shows its field (a value the code computes).
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);

protected:
    virtual void ShowValue(TField* field) = 0; // nullptr: no field (closed dataset): empty control
    virtual void WriteValue(TField* field) = 0;
    virtual void SetControlReadOnly(bool readOnly) = 0;
    // The operator changed the control: puts the dataset into edit. False (and the control is
    // set back) when the record cannot be edited.
    bool BeginChange();
    void SetModified(bool value) { FModified = value; }
    // Writes now; a refusal is told to the operator and the focus goes back to the control.
    bool CommitFromControl();
    bool Refreshing() const { return FRefreshing; }

private:
    void OnFieldChanged(TField* field);
    void OnUpdatingRecord();

    QPointer<QWidget> FControl;
    QPointer<TDataSet> FDataSet;
    QString FFieldName;
    bool FModified = false;
    bool FRefreshing = false;
    bool FStartingEdit = false;
    bool FReadOnly = false;
    bool FWriting = false;
};

// A line edit: shows the field's display text, and its edit text while the control has the focus.
// Text fields limit the length to the field's size.
class TDBEditBinder : public TFieldBinder {
    Q_OBJECT
public:
    TDBEditBinder(QLineEdit* edit, TDataSet* dataSet, const QString& fieldName);
    QLineEdit* Edit() const;

protected:
    void ShowValue(TField* field) override;
    void WriteValue(TField* field) override;
    void SetControlReadOnly(bool readOnly) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnTextEdited();
};

// The classic edit mask ("!99/99/0000;1; ", "99999-999;0;_") read into the toolkit's input mask.
struct TEditMask {
    QString InputMask; // for QLineEdit::setInputMask
    bool SaveLiterals = true; // whether the field's value keeps the mask's literal characters
    QChar Blank = QLatin1Char('_');
    QString Literals; // per position of the shown text: the literal, or '\0' for an input place

    static TEditMask Parse(const QString& editMask);
    // The value to store from the text shown in the control (blank places dropped, literals
    // kept or dropped as the mask says); empty when nothing was typed.
    QString ValueFromText(const QString& displayText) const;
    // The text to put into the control for a stored value.
    QString TextFromValue(const QString& value) const;
};

// A masked line edit: the field's EditMask, or the mask given.
class TDBMaskEditBinder : public TDBEditBinder {
    Q_OBJECT
public:
    TDBMaskEditBinder(QLineEdit* edit, TDataSet* dataSet, const QString& fieldName, const QString& editMask = {});
    const TEditMask& Mask() const { return FMask; }

protected:
    void ShowValue(TField* field) override;
    void WriteValue(TField* field) override;

private:
    QString FExplicitMask;
    TEditMask FMask;
};

// A combo box of fixed items. Without values the field holds the item's text (an editable combo
// also takes free text); with values (one per item) the field holds the value of the item chosen
// and a value that is none of them shows no item.
class TDBComboBoxBinder : public TFieldBinder {
    Q_OBJECT
public:
    TDBComboBoxBinder(QComboBox* combo, TDataSet* dataSet, const QString& fieldName, const QStringList& items = {},
        const QStringList& values = {});
    QComboBox* Combo() const;
    void SetItems(const QStringList& items, const QStringList& values = {});

protected:
    void ShowValue(TField* field) override;
    void WriteValue(TField* field) override;
    void SetControlReadOnly(bool readOnly) override;

private:
    void OnChosen();
    QStringList FValues;
};

// A check box with its own checked and unchecked values ("S"/"N", "T"/"F"; for a Boolean field
// true and false). Several checked values may be given separated by ';' (the first is stored).
// A value that is neither shows the box unchecked.
class TDBCheckBoxBinder : public TFieldBinder {
    Q_OBJECT
public:
    TDBCheckBoxBinder(QCheckBox* check, TDataSet* dataSet, const QString& fieldName,
        const QString& valueChecked = QStringLiteral("True"), const QString& valueUnchecked = QStringLiteral("False"));
    QCheckBox* Check() const;

protected:
    void ShowValue(TField* field) override;
    void WriteValue(TField* field) override;
    void SetControlReadOnly(bool readOnly) override;

private:
    void OnToggled();
    QStringList FChecked;
    QStringList FUnchecked;
};

// A combo box listing the rows of another dataset (ListField shown); choosing one stores its
// KeyField into the bound field. The list follows its dataset.
class TDBLookupComboBinder : public TFieldBinder {
    Q_OBJECT
public:
    TDBLookupComboBinder(QComboBox* combo, TDataSet* dataSet, const QString& fieldName, TClientDataSet* listSource,
        const QString& keyField, const QString& listField);
    QComboBox* Combo() const;
    // Reloads the list from the list dataset.
    void ReloadList();

protected:
    void ShowValue(TField* field) override;
    void WriteValue(TField* field) override;
    void SetControlReadOnly(bool readOnly) override;

private:
    void OnChosen();
    QPointer<TClientDataSet> FListSource;
    QString FKeyField;
    QString FListField;
};
