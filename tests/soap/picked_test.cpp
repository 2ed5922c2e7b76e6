// A binding that picks its types from a tagged catalogue: the class and declared names that a
// 'use' gives win over the tag wherever the 'use' stands, and each operation's result element is
// registered in the namespace of its own result type.
#include <gtest/gtest.h>

#include "picked.h"
#include "services/framework/registration.h"

using namespace services::picked;

namespace {

const std::string kFrota =
    services::framework::dataContractNamespace("Dominio.ObjetosDeValor.Embarcador.Frota");
const std::string kRest =
    services::framework::dataContractNamespace("Dominio.ObjetosDeValor.WebService.Rest");
const std::string kResults = services::framework::dataContractNamespace("VIV.WebService");

class Registered : public ::testing::Environment {
  public:
    void SetUp() override { registerBinding(); }
};
const auto* registered = ::testing::AddGlobalTestEnvironment(new Registered);

} // namespace

TEST(Picked, NamesGivenByAUseWinOverTheTag) {
    struct Row {
        const soap::TypeInfo& type;
        const char* declared;
        const char* xml;
        const std::string& ns;
    } rows[] = {
        {Carro7::classInfo(), "Carro7", "Carro", kFrota}, // named after 'use tagged'
        {Carro8::classInfo(), "Carro8", "Carro", kFrota},
        {Moto5::classInfo(), "Moto5", "Moto", kFrota}, // named before it, without element class
        {Moto3::classInfo(), "Moto3", "Moto", kRest},  // the catalogue's own names
        {Moto2::classInfo(), "Moto2", "Moto", kRest},
        {RetornoOfCarro2::classInfo(), "RetornoOfCarro2", "RetornoOfCarro", kResults},
        {Cor2_Info, "Cor2", "Cor", services::framework::dataContractNamespace("Dominio.Enumeradores")},
        {ArrayOfCarro_Info, "ArrayOfCarro", "ArrayOfCarro", kFrota},
    };
    for (const Row& r : rows) {
        auto e = soap::RemTypeRegistry().find(r.type);
        ASSERT_TRUE(e) << r.declared;
        EXPECT_EQ(e->declaredName, r.declared);
        EXPECT_EQ(e->xmlName, r.xml) << r.declared;
        EXPECT_EQ(e->ns, r.ns) << r.declared;
    }
    EXPECT_EQ(Moto5::classInfo().recordOf, nullptr);
    EXPECT_EQ(&Carro8::classInfo().recordOf(), &Carro7::classInfo());
}

TEST(Picked, ResultElementInTheNamespaceOfItsType) {
    auto e = soap::InvRegistry().find(IPicked::interfaceInfo().guid);
    ASSERT_TRUE(e);
    struct Row {
        const char* op;
        const std::string& ns;
    } rows[] = {{"Buscar", kResults}, {"Moto", kRest}};
    for (const Row& r : rows) {
        const soap::MethodEntry* m = e->method(r.op);
        ASSERT_NE(m, nullptr) << r.op;
        const soap::ParamEntry* result = m->param(std::string(r.op) + "Result");
        ASSERT_NE(result, nullptr) << r.op;
        EXPECT_EQ(result->attributes, "[Namespace=\"" + r.ns + "\"]") << r.op;
        EXPECT_EQ(result->flags, 4u);
    }
}
