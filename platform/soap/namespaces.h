/*
 * Holds namespace URIs as views of string literals, which may be kept for the life of the process
 * without a copy. XML compares namespaces character by character, so a trailing slash, or its
 * absence, is part of the name.
 */
#pragma once
// Standard namespace URIs of WCF and ASMX services and of XML Schema.

#include <string_view>

namespace soap::ns {

inline constexpr std::string_view WcfDefaultTarget = "http://tempuri.org/";
inline constexpr std::string_view AsmxDefaultTarget = "http://tempuri.org/";
// Ends in a slash because the CLR namespace follows directly: Orders.Data comes right after 07/.
inline constexpr std::string_view WcfDataContractPrefix = "http://schemas.datacontract.org/2004/07/";
inline constexpr std::string_view WcfSerializationArrays =
    "http://schemas.microsoft.com/2003/10/Serialization/Arrays";
inline constexpr std::string_view WcfMessage = "http://schemas.microsoft.com/Message";
inline constexpr std::string_view XmlSchema = "http://www.w3.org/2001/XMLSchema";
inline constexpr std::string_view XmlSchemaInstance = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr std::string_view Soap11Envelope = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr std::string_view Soap12Envelope = "http://www.w3.org/2003/05/soap-envelope";
inline constexpr std::string_view SoapEncoding = "http://schemas.xmlsoap.org/soap/encoding/";

} // namespace soap::ns
