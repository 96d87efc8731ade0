#include "user/account_input_validator.h"

#include <gtest/gtest.h>

namespace account_input_validator_test {

TEST(AccountInputValidator, PhoneNumbers) {
  struct Case {
    QString text;
    bool valid;
  } cases[] = {
      {QStringLiteral("13800138000"), true},
      {QStringLiteral("  13800138000 "), true},
      {QStringLiteral("13800138000\n"), true},  // trimmed first
      {QStringLiteral("\u3000\uFEFF13800138000\u2028"), true},
      {QStringLiteral("1380013800"), false},
      {QStringLiteral("23800138000"), false},
      {QStringLiteral("+8613800138000"), false},
      {QStringLiteral("138-0013-8000"), false},
      {QStringLiteral("１３８００１３８０００"), false},  // full-width digits are no digits
      {QStringLiteral("1380013800٠"), false},             // nor other scripts' digits
      {QStringLiteral("138001380001"), false},
      {QStringLiteral("13800 138000"), false},
      {QStringLiteral("13800138000\u0085"), false},  // NEL is no white space here
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AccountInputValidator::isValidPhone(c.text), c.valid) << c.text.toStdString();
    EXPECT_EQ(AccountInputValidator::validatePhone(c.text),
              c.valid ? std::nullopt : std::optional(QStringLiteral("请输入正确的手机号")))
        << c.text.toStdString();
  }
}

TEST(AccountInputValidator, EmailAddresses) {
  struct Case {
    QString text;
    bool valid;
  } cases[] = {
      {QStringLiteral("lin@example.org"), true},
      {QStringLiteral(" lin@mail.example.org.cn "), true},
      {QStringLiteral("\uFEFFlin@example.org\u3000"), true},
      {QStringLiteral("l@e.o"), true},
      {QString(300, u'a') + QStringLiteral("@example.org"), true},  // no length limit
      {QStringLiteral("lin@@example.org"), false},
      {QStringLiteral("lin@ex@ample.org"), false},
      {QStringLiteral("li n@example.org"), false},
      {QStringLiteral("lin@exa\u3000mple.org"), false},
      {QStringLiteral("lin@exa\u00A0mple.org"), false},
      {QStringLiteral("lin@example"), false},
      {QStringLiteral("lin@.org"), false},
      {QStringLiteral("lin@example."), false},
      {QStringLiteral("@example.org"), false},
      {QStringLiteral("lin@example.org\nx"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AccountInputValidator::isValidEmail(c.text), c.valid) << c.text.toStdString();
    EXPECT_EQ(AccountInputValidator::validateEmail(c.text),
              c.valid ? std::nullopt : std::optional(QStringLiteral("请输入正确的邮箱地址")))
        << c.text.toStdString();
  }
}

TEST(AccountInputValidator, EmptyTextGetsTheEmptyMessage) {
  for (const QString& blank : {QString(), QStringLiteral("   "), QStringLiteral("\t\u3000\uFEFF")}) {
    EXPECT_EQ(AccountInputValidator::validatePhone(blank), QStringLiteral("请输入手机号"));
    EXPECT_EQ(AccountInputValidator::validateEmail(blank), QStringLiteral("请输入邮箱"));
    EXPECT_EQ(AccountInputValidator::validatePhone(blank, QStringLiteral("请输入手机号或邮箱")),
              QStringLiteral("请输入手机号或邮箱"));
  }
  EXPECT_EQ(AccountInputValidator::trimmed(QStringLiteral("\u2029 a b \u205F")), QStringLiteral("a b"));
}

}  // namespace account_input_validator_test
