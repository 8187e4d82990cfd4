#include "engine/load_account.h"

#include <algorithm>

CLoadAccount g_LoadAccount;

void CLoadAccount::Add(CLoadFailure::EKind kind, const std::string& subject, const std::string& reason) {
    CLoadFailure entry{kind, subject, reason};
    if (std::find(m_entries.begin(), m_entries.end(), entry) == m_entries.end())
        m_entries.push_back(std::move(entry));
}

bool CLoadAccount::Holds(CLoadFailure::EKind kind, const std::string& subject) const {
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const CLoadFailure& e) { return e.m_kind == kind && e.m_subject == subject; });
}

std::vector<CLoadFailure> CLoadAccount::Since(std::size_t mark) const {
    if (mark >= m_entries.size()) return {};
    return {m_entries.begin() + static_cast<std::ptrdiff_t>(mark), m_entries.end()};
}
