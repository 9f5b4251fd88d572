internal/app/controller/user.go
package controller

import "fmt"

type User struct {
	Name string `json:"name"`
}

func Get(id int) (*User, error) {
	fmt.Println(id)
	return nil, nil
}
