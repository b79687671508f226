#pragma once
// Providers: what fills a client dataset and saves its change log.
//
// TCustomProvider is the interface a client dataset talks to; TDataSetProvider (below) serves it
// from a query and writes the changes to one table.

#include "platform/comp/Component.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Params.h"

#include <QVariant>
#include <functional>
#include <set>
#include <vector>

class TCustomProvider : public TComponent {
public:
    explicit TCustomProvider(TComponent* AOwner = nullptr)
        : TComponent(AOwner)
    {
    }

    // The parameters the source takes (names and types; values empty).
    virtual TParams FetchParams() = 0;
    // Runs the source with the parameters: first the columns, then each row (column order);
    // the receiver may move the row's values out.
    virtual void GetRecords(const TParams& params, const std::function<void(const TFieldDefs&)>& columns,
        const std::function<void(std::vector<QVariant>&)>& row)
        = 0;
    // Writes the dataset's change log. More errors than maxErrors (-1: no limit) raise
    // EDatabaseError with the first error's text; otherwise the rows that failed are put in
    // failed and their number is returned. Nothing is merged here.
    virtual int ApplyUpdates(TClientDataSet* dataSet, int maxErrors, std::set<const TClientDataSet::TRow*>& failed) = 0;
};
