#pragma once

#include <array>

#include <QString>

namespace kalmor {

// Contact data of a customer or an installer: seven texts, all empty at first.
class TCustomer {
public:
    QString Name() const { return name_; }
    void SetName(const QString& value) { name_ = value; }
    QString Address() const { return address_; }
    void SetAddress(const QString& value) { address_ = value; }
    QString City() const { return city_; }
    void SetCity(const QString& value) { city_ = value; }
    QString Phone() const { return phone_; }
    void SetPhone(const QString& value) { phone_ = value; }
    QString Fax() const { return fax_; }
    void SetFax(const QString& value) { fax_ = value; }
    QString Email() const { return email_; }
    void SetEmail(const QString& value) { email_ = value; }
    QString Zip() const { return zip_; }
    void SetZip(const QString& value) { zip_ = value; }

    void Clear() { *this = TCustomer(); }
    bool operator==(const TCustomer&) const = default;

private:
    QString name_;
    QString address_;
    QString city_;
    QString phone_;
    QString fax_;
    QString email_;
    QString zip_;
};

// One contact field as the project file names it.
struct TCustomerField {
    const char* element;
    QString (TCustomer::*get)() const;
    void (TCustomer::*set)(const QString&);
};

// The contact fields in the order the project file holds them.
inline constexpr std::array<TCustomerField, 7> kCustomerFileFields{{
    {"Name", &TCustomer::Name, &TCustomer::SetName},
    {"Address", &TCustomer::Address, &TCustomer::SetAddress},
    {"City", &TCustomer::City, &TCustomer::SetCity},
    {"Zip", &TCustomer::Zip, &TCustomer::SetZip},
    {"Phone", &TCustomer::Phone, &TCustomer::SetPhone},
    {"Fax", &TCustomer::Fax, &TCustomer::SetFax},
    {"Email", &TCustomer::Email, &TCustomer::SetEmail},
}};

}  // namespace kalmor
