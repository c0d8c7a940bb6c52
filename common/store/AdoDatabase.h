// The ADO-style wrapper over the case database: the connection `CADODatabase`, the one
// exception `CADOException` that guarded operations throw, and a parameterised statement
// `CADOCommand` with its `CADOParameter` values.
#pragma once

#include "common/store/AdoProvider.h"
#include "common/store/AdoVariant.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Thrown by value in place of the provider's error; carries its code and description, why a
// database file could not be opened (AdoComError::SystemError) and the file at fault
// (AdoComError::Refused).
class CADOException {
public:
    CADOException(int32_t code, std::wstring description, int systemError = 0,
                  std::optional<RefusedFile> refused = std::nullopt)
        : m_description(std::move(description)), m_code(code), m_systemError(systemError), m_refused(std::move(refused))
    {
    }
    CADOException(const CADOException&) = default;
    CADOException& operator=(const CADOException&) = default;
    virtual ~CADOException() = default;

    int32_t GetCode() const { return m_code; }
    const std::wstring& GetDescription() const { return m_description; }
    // Why the database file could not be opened; 0 when the failure was not the file's.
    int GetSystemError() const { return m_systemError; }
    // The file at fault (the database or a journal beside it) and why; none when no file was.
    const std::optional<RefusedFile>& GetRefused() const { return m_refused; }

private:
    std::wstring m_description;
    int32_t m_code;
    int m_systemError;
    std::optional<RefusedFile> m_refused;
};

class CADODatabase {
public:
    CADODatabase();
    CADODatabase(const CADODatabase&) = delete;
    CADODatabase& operator=(const CADODatabase&) = delete;
    virtual ~CADODatabase();

    // Closes an open connection first. A non-empty connection string replaces the kept one;
    // an empty one reopens with the kept one. Guarded.
    bool Open(const std::wstring& connectionString = {}, const std::wstring& user = {},
              const std::wstring& password = {});
    bool IsOpen();
    void Close();
    // Runs a statement that returns no rows (the cursor location becomes client-side).
    // Guarded. Values belong in a CADOCommand's parameters, never in the text.
    bool Execute(const std::wstring& statement);
    std::shared_ptr<AdoConnection> GetActiveConnection();

private:
    std::shared_ptr<AdoConnection> m_connection;
    std::wstring m_connectionString; // holds the password: never logged or shown
};

class CADOParameter {
public:
    CADOParameter() : m_value(AdoVariant::Null()) {}
    CADOParameter(AdoVariant value) : m_value(std::move(value)) {}
    CADOParameter(int value) : m_value(AdoVariant::I4(value)) {}
    // The text as it is (an empty text stays an empty text).
    CADOParameter(std::wstring text) : m_value(AdoVariant::Text(std::move(text))) {}
    CADOParameter(const wchar_t* text) : m_value(AdoVariant::Text(text ? text : L"")) {}

    void SetValue(AdoVariant value) { m_value = std::move(value); }
    const AdoVariant& GetValue() const { return m_value; }

private:
    AdoVariant m_value;
};

// A statement with "?" placeholders and their values, bound in order.
class CADOCommand {
public:
    explicit CADOCommand(CADODatabase* database, std::wstring commandText = {});

    void SetText(std::wstring commandText) { m_text = std::move(commandText); }
    const std::wstring& GetText() const { return m_text; }
    void AddParameter(CADOParameter parameter) { m_parameters.push_back(std::move(parameter)); }
    void ClearParameters() { m_parameters.clear(); }
    std::vector<AdoVariant> GetParameterValues() const;

    // Runs the statement; the changed-row count goes to recordsAffected when given. Guarded.
    bool Execute(long* recordsAffected = nullptr);
    std::shared_ptr<AdoConnection> GetActiveConnection() const { return m_connection; }

private:
    std::shared_ptr<AdoConnection> m_connection;
    std::wstring m_text;
    std::vector<CADOParameter> m_parameters;
};

// Runs a provider call; its error leaves as CADOException (the guarded operations' rule).
template <typename Call>
auto AdoGuard(Call&& call) -> decltype(call())
{
    try {
        return call();
    } catch (const AdoComError& e) {
        throw CADOException(e.Error(), e.Description(), e.SystemError(), e.Refused());
    }
}
