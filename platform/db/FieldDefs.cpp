#include "platform/db/FieldDefs.h"

TFieldDef& TFieldDefs::Add(const QString& name, TFieldType type, int size, bool required)
{
    TFieldDef def;
    def.Name = name;
    def.DataType = type;
    def.Size = size;
    def.Required = required;
    FSource = 0;
    FItems.push_back(def);
    return FItems.back();
}

int TFieldDefs::IndexOf(const QString& name) const
{
    // Case folding keeps the length; comparing it first skips most columns of a wide table cheaply.
    const qsizetype tamanho = name.size();
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].Name.size() == tamanho && FItems[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

const TFieldDef* TFieldDefs::Find(const QString& name) const
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : &FItems[size_t(i)];
}
