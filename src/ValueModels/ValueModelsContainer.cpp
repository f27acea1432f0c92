#include "ValueModels/ValueModelsContainer.h"

#include "ValueModels/ValueModel.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

ValueModelsContainer::ValueModelsContainer(const QList<Member>& members) {
    QList<Member> sorted = members;
    // Byte order of the ASCII names: digits, capitals, "_", small letters; a prefix first.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Member& a, const Member& b) {
        return std::strcmp(a.name, b.name) < 0;
    });
    for (const Member& m : sorted) {
        if (m.model && typeid(*m.model) == typeid(ValueModel)) {
            m_values.append(m.model);
            m_names.append(QString::fromLatin1(m.name));
        }
    }
}
