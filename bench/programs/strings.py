def main():
    for r in range(2000):
        s = ""
        for j in range(1, 501):
            s = s + chr(65 + j % 26)
    print(len(s), s[489:494])


main()
